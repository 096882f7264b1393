// Statements of the settings, ports, mail, users, phone book and offices.

#include <array>
#include <limits>

#include "platform/serial/PortMap.h"
#include "tools/worldgen/WorldStatements.h"

namespace korv::worldgen {

namespace {

// Upper bound for values the settings keep in 32-bit fields.
constexpr std::int64_t kMaxInt32 = std::numeric_limits<std::int32_t>::max();

std::string Clock(WorldDescription& w, const Words& a) {
  std::string fault = NeedWords(a, 1, 1, "clock SECONDS (local wall clock, seconds since 1970)");
  std::int64_t seconds = 0;
  if (fault.empty()) fault = ParseInteger("the clock", a[0], 0, kMaxInt32, seconds);
  // The clock is set only on success, so a refused word leaves the description on "now".
  if (fault.empty()) w.clock = seconds;
  return fault;
}

std::string DataFolder(WorldDescription& w, const Words& a) {
  std::string fault = NeedWords(a, 1, 1, "data-folder PATH (relative to the working folder, or absolute)");
  // The path is kept exactly as written; nothing here resolves it against the working folder.
  if (fault.empty()) w.dataFolder = a[0];
  return fault;
}

std::string IdWidths(WorldDescription& w, const Words& a) {
  std::string fault = NeedWords(a, 2, 2, "id-widths PART1 PART2");
  // Any small number is read here; the check of the world says which pairs the suite can use.
  if (fault.empty()) fault = ParseNumber("the first width", a[0], 0, 99, w.part1Width);
  if (fault.empty()) fault = ParseNumber("the second width", a[1], 0, 99, w.part2Width);
  return fault;
}

std::string PhoneDigits(WorldDescription& w, const Words& a) {
  std::string fault = NeedWords(a, 1, 1, "phone-digits N");
  // Any count from 0 to 30 is taken, so it also fits the byte field it is written to.
  return fault.empty() ? ParseNumber("the phone digit count", a[0], 0, 30, w.phoneDigits) : fault;
}

// A known name gives its code; any other word is read as a raw code 0..255, so "9" and "gsm" give
// the same port.
std::string DeviceTypeOf(const std::string& word, std::uint8_t& out) {
  static const std::array<std::pair<std::string_view, std::uint8_t>, 5> kNames{{{"modem", DeviceType::modem},
                                                                                 {"direct", DeviceType::direct},
                                                                                 {"pad", DeviceType::pad},
                                                                                 {"gsm", DeviceType::gsm},
                                                                                 {"paknet", DeviceType::paknet}}};
  for (const auto& [name, code] : kNames) {
    if (word == name) {
      out = code;
      return {};
    }
  }
  return ParseNumber("the device type (modem, direct, pad, gsm, paknet or a code)", word, 0, 255, out);
}

// A value-taking option moves i on to its value, so the caller's loop goes on after it. "init" or
// "device" as the last word has no value and falls through to the unknown-option fault.
std::string PortOption(WorldPort& port, const Words& a, std::size_t& i) {
  const std::string& word = a[i];
  if (word == "off") {
    port.inUse = false;
  } else if (word == "pulse") {
    port.pulseDial = true;
  } else if (word == "init" && i + 1 < a.size()) {
    std::string text;
    std::string fault = ParseStoredText("the initialisation", a[++i], text);
    if (!fault.empty()) return fault;
    port.initText = text;
  } else if (word == "device" && i + 1 < a.size()) {
    // The device path is taken verbatim; it only reaches comports.map.
    port.devicePath = a[++i];
  } else {
    return "unknown port option \"" + word + "\" (off, pulse, init TEXT, device PATH)";
  }
  return {};
}

std::string Port(WorldDescription& w, const Words& a) {
  // Three fixed words plus at most off, pulse, init TEXT and device PATH make the limit of 9.
  std::string fault = NeedWords(a, 3, 9, "port COM DEVICE BAUD [off] [pulse] [init TEXT] [device PATH]");
  if (!fault.empty()) return fault;
  WorldPort port;
  std::optional<int> number = ParseComPortName(a[0]);
  // A word ParseComPortName accepts gives the number; any other word must be a plain number 1..32.
  fault = number ? std::string() : ParseNumber("the port", a[0], 1, 32, port.number);
  if (number) port.number = *number;
  if (fault.empty()) fault = DeviceTypeOf(a[1], port.deviceType);
  int baud = 0;
  // The first range check only keeps the number readable; BaudCodeOf then says whether the port
  // table holds it. For example, 9600 gives code 4, while 500000 passes here but has no code.
  if (fault.empty()) fault = ParseNumber("the baud rate", a[2], 1, 1000000, baud);
  std::optional<std::uint8_t> code = BaudCodeOf(baud);
  if (fault.empty() && !code) fault = "the baud rate " + a[2] + " is not one the ports run at (300 .. 230400)";
  if (fault.empty()) port.baudCode = *code;
  // Options may come in any order and may repeat; a repeated init or device keeps the last value.
  for (std::size_t i = 3; fault.empty() && i < a.size(); ++i) fault = PortOption(port, a, i);
  // The port is added only when every word was good, so a faulty line leaves the port list as it
  // was.
  if (fault.empty()) w.ports.push_back(port);
  return fault;
}

using TextParser = std::string (*)(const std::string&, const std::string&, std::string&);

// Fills one SMTP text from a single word; the parser defaults to stored text, and the password
// passes ParseSecretText instead.
std::string SmtpText(std::string& field, const Words& a, const char* usage, const char* what,
                     TextParser parse = ParseStoredText) {
  std::string fault = NeedWords(a, 1, 1, usage);
  return fault.empty() ? parse(what, a[0], field) : fault;
}

std::string SmtpHost(WorldDescription& w, const Words& a) {
  return SmtpText(w.smtp.host, a, "smtp-host HOST", "the SMTP host");
}
std::string SmtpFrom(WorldDescription& w, const Words& a) {
  return SmtpText(w.smtp.from, a, "smtp-from ADDRESS", "the sender address");
}
std::string SmtpUser(WorldDescription& w, const Words& a) {
  return SmtpText(w.smtp.user, a, "smtp-user NAME", "the SMTP user");
}
std::string SmtpPassword(WorldDescription& w, const Words& a) {
  return SmtpText(w.smtp.password, a, "smtp-password PASSWORD", "the SMTP password", ParseSecretText);
}
std::string SmtpPort(WorldDescription& w, const Words& a) {
  std::string fault = NeedWords(a, 1, 1, "smtp-port N");
  int port = 0;
  if (fault.empty()) fault = ParseNumber("the SMTP port", a[0], 1, 65535, port);
  // Setting the port makes ApplySmtp switch the settings to a custom SMTP port.
  if (fault.empty()) w.smtp.port = port;
  return fault;
}

std::string ForwardFolder(WorldDescription& w, const Words& a) {
  std::string fault = NeedWords(a, 2, 2, "forward-folder long|code|keyvalue PATH");
  int format = 0;
  if (fault.empty()) fault = ParseChoice("the format", a[0], {"long", "code", "keyvalue"}, format);
  // The choice position is the ForwardFormat code (long 0, code 1, keyvalue 2), which indexes
  // forwardFolders.
  if (fault.empty()) w.forwardFolders[format] = a[1];
  return fault;
}

std::string Logon(WorldDescription& w, const Words& a) {
  std::string fault = NeedWords(a, 1, 1, "logon required|none");
  int choice = 0;
  if (fault.empty()) fault = ParseChoice("the logon", a[0], {"none", "required"}, choice);
  // Without a fault, none gives false and required gives true; on a fault the choice stays 0, so
  // the flag is cleared as well.
  w.logonRequired = choice == 1;
  return fault;
}

std::string User(WorldDescription& w, const Words& a) {
  std::string fault = NeedWords(a, 2, 4, "user NAME PASSWORD [rights all|view|none]");
  WorldUser user;
  if (fault.empty()) fault = ParseStoredText("the user name", a[0], user.name);
  // The fault names the user by the raw word as written, before any conversion.
  if (fault.empty()) fault = ParseSecretText("the password of user " + a[0], a[1], user.password);
  int rights = 0;
  if (fault.empty() && a.size() > 2) {
    // A third word is accepted only when it is the literal "rights" followed by a fourth; "user a
    // b view" gets the usage text.
    fault = a.size() == 4 && a[2] == "rights" ? ParseChoice("the rights", a[3], {"all", "view", "none"}, rights)
                                              : "usage: user NAME PASSWORD [rights all|view|none]";
  }
  // Rights map as all (0) to run and acknowledge, view (1) to run only, none (2) to neither; with
  // no rights words a user gets all.
  user.run = rights != 2;
  user.acknowledge = rights == 0;
  if (fault.empty()) w.users.push_back(user);
  return fault;
}

std::string Contact(WorldDescription& w, const Words& a) {
  std::string fault = NeedWords(a, 2, 3, "contact NAME PHONE|- [ADDRESS]");
  WorldContact contact;
  if (fault.empty()) fault = ParseStoredText("the contact name", a[0], contact.name);
  // "-" leaves the phone empty, so a contact may have only an address.
  if (fault.empty() && a[1] != "-") fault = ParseStoredText("the phone number", a[1], contact.phone);
  if (fault.empty() && a.size() > 2) fault = ParseStoredText("the address", a[2], contact.email);
  if (fault.empty()) w.contacts.push_back(contact);
  return fault;
}

std::string Office(WorldDescription& w, const Words& a) {
  std::string fault = NeedWords(a, 2, 3, "office CODE NAME [off]");
  WorldOffice office;
  if (fault.empty()) fault = ParseStoredText("the office code", a[0], office.code);
  if (fault.empty()) fault = ParseStoredText("the office name", a[1], office.name);
  if (fault.empty() && a.size() > 2) {
    fault = a[2] == "off" ? std::string() : "usage: office CODE NAME [off]";
    // The office is cleared even when the word is wrong, but then it is never added, so only "off"
    // disables an office.
    office.enabled = false;
  }
  if (fault.empty()) w.offices.push_back(office);
  return fault;
}

std::string UseOffices(WorldDescription& w, const Words& a) {
  std::string fault = NeedWords(a, 1, 1, "use-offices on|off");
  // ParseOnOff writes straight into the description's flag.
  return fault.empty() ? ParseOnOff("use-offices", a[0], w.useOffices) : fault;
}

// The third field marks statements that carry a password: smtp-password and user. ParseLine
// refuses these from a command line.
constexpr Statement kSettingsStatements[] = {
    {"clock", Clock, false},           {"data-folder", DataFolder, false},
    {"id-widths", IdWidths, false},    {"phone-digits", PhoneDigits, false},
    {"port", Port, false},             {"smtp-host", SmtpHost, false},
    {"smtp-port", SmtpPort, false},    {"smtp-from", SmtpFrom, false},
    {"smtp-user", SmtpUser, false},    {"smtp-password", SmtpPassword, true},
    {"forward-folder", ForwardFolder, false}, {"logon", Logon, false},
    {"user", User, true},              {"contact", Contact, false},
    {"office", Office, false},         {"use-offices", UseOffices, false},
};

}  // namespace

// The span views the static table, so it stays valid for the whole run.
std::span<const Statement> SettingsStatements() { return kSettingsStatements; }

}  // namespace korv::worldgen
