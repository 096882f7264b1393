/*
 * Checks a described world against the sizes and limits of the records it will be written into,
 * returning the first fault as a message or an empty string when all fits. CheckWorld runs the
 * settings, port, people and site checks, and FirstOf picks the first non-empty result in list
 * order; since FirstOf takes its arguments as a list, every check in a call runs before one is
 * chosen. Within each check, loops return at the first bad item. SiteIdWidthsFit and BaudCodeOf
 * serve the part widths and baud codes.
 */
#include "tools/worldgen/WorldDescription.h"

#include <set>

#include "store/tables/BaudCodes.h"
#include "store/exports/OfficeList.h"
#include "store/users/PasswordScramble.h"
#include "store/exports/PhoneBook.h"
#include "store/settings/SettingsRecord.h"
#include "store/sites/SiteRecord.h"
#include "store/users/UserFileLayout.h"

namespace korv::worldgen {

namespace {

constexpr int kMaxBaudCode = 9;

// A text fits a zero-terminated field of `size` bytes.
std::string Fits(const std::string& what, const std::string& text, std::size_t size) {
  // A field of size bytes keeps one byte for the terminator: with size 41, 40 characters fit and
  // 41 are refused.
  if (text.size() < size) return {};
  return what + " \"" + text + "\" is longer than " + std::to_string(size - 1) + " characters";
}

// The same for a password, which the fault never shows.
std::string SecretFits(const std::string& what, const std::string& text, std::size_t size) {
  // Same limit as Fits, but the message leaves the password text out.
  if (text.size() < size) return {};
  return what + " is longer than " + std::to_string(size - 1) + " characters";
}

std::string FirstOf(std::initializer_list<std::string> faults) {
  for (const std::string& f : faults) {
    if (!f.empty()) return f;
  }
  return {};
}

std::string CheckSettings(const WorldDescription& w) {
  if (w.dataFolder.empty()) return "the data folder is empty";
  if (!SiteIdWidthsFit(w.part1Width, w.part2Width)) {
    return "the site id part widths " + std::to_string(w.part1Width) + " and " + std::to_string(w.part2Width) +
           " cannot be used: each must be 2 to 7 and the two must add up to exactly 7, the length of a site id "
           "(2 5, 3 4, 4 3 or 5 2)";
  }
  if (w.phoneDigits < 0 || w.phoneDigits > 30) return "the phone digit count must lie in 0..30";
  // An SMTP port is checked only when one was given.
  if (w.smtp.port && (*w.smtp.port < 1 || *w.smtp.port > 65535)) return "the SMTP port must lie in 1..65535";
  std::string fault = FirstOf({Fits("the SMTP host", w.smtp.host, SettingsField::smtpHost.size),
                               Fits("the sender address", w.smtp.from, SettingsField::fromAddress.size),
                               Fits("the SMTP user", w.smtp.user, SettingsField::smtpUser.size),
                               SecretFits("the SMTP password", w.smtp.password, SettingsField::smtpPassword.size)});
  if (!fault.empty()) return fault;
  // Each forward folder must fit the folder field of the forward file layout.
  for (const std::string& folder : w.forwardFolders) {
    fault = Fits("the forward folder", folder, ForwardFileLayout::folder.size);
    if (!fault.empty()) return fault;
  }
  return Fits("the sound file", w.display.wavPath, kWavPathFieldSize);
}

std::string CheckPorts(const WorldDescription& w) {
  std::set<int> seen;
  for (const WorldPort& p : w.ports) {
    std::string name = "COM" + std::to_string(p.number);
    if (p.number < 1 || p.number > kSettingsPortCount) return name + ": ports are numbered 1..32";
    if (!seen.insert(p.number).second) return name + " is described twice";
    if (p.baudCode > kMaxBaudCode) return name + ": baud code " + std::to_string(p.baudCode) + " is unknown";
    if (p.initText) {
      std::string fault = Fits(name + " initialisation", *p.initText, PortRecordLayout::initText.size);
      if (!fault.empty()) return fault;
    }
    // An empty device path passes; a given one must start with '/'.
    if (!p.devicePath.empty() && p.devicePath.front() != '/') return name + ": the device path must be absolute";
  }
  return {};
}

// A list of at most `limit` items, each sound by itself and named once.
template <typename Item, typename ItemFault, typename ItemName>
std::string CheckList(const std::vector<Item>& items, std::size_t limit, const std::string& kind, ItemFault fault,
                      ItemName name) {
  // The count is checked before any item, and names are compared exactly, so names differing only
  // in case count as distinct.
  if (items.size() > limit) return "at most " + std::to_string(limit) + " " + kind + "s";
  std::set<std::string> names;
  for (const Item& item : items) {
    std::string f = fault(item);
    if (!f.empty()) return f;
    if (!names.insert(name(item)).second) return kind + " " + name(item) + " is described twice";
  }
  return {};
}

std::string CheckUser(const WorldUser& u) {
  if (u.name.empty()) return "a user has no name";
  // A password is refused both when it is too long and when ScramblePassword yields nothing for
  // it.
  if (u.password.size() > kMaxPasswordLength || !ScramblePassword(u.password)) {
    return "the password of user " + u.name + " cannot be stored (at most 50 printable characters)";
  }
  return Fits("the user name", u.name, kUserNameSize);
}

std::string CheckContact(const WorldContact& c) {
  return FirstOf({c.name.empty() ? "a contact has no name" : "", Fits("the contact name", c.name, kContactTextSize),
                  Fits("the phone number", c.phone, kPhoneSize), Fits("the address", c.email, kEmailSize)});
}

std::string CheckOffice(const WorldOffice& o) {
  return FirstOf({o.code.empty() ? "an office has no code" : "", Fits("the office code", o.code, kOfficeText1Size),
                  Fits("the office name", o.name, kOfficeText2Size)});
}

std::string CheckPeople(const WorldDescription& w) {
  if (w.logonRequired && w.users.empty()) return "a logon is required but no user is described";
  // Each user's rights profile is tagged by one byte.
  return FirstOf({CheckList(w.users, 255, "user", CheckUser, [](const WorldUser& u) { return u.name; }),
                  CheckList(w.contacts, kPhoneBookRows, "contact", CheckContact,
                            [](const WorldContact& c) { return c.name; }),
                  CheckList(w.offices, kOfficeCount, "office", CheckOffice,
                            [](const WorldOffice& o) { return o.code; })});
}

// Exact-match lookups that tie forward rules and memberships to described contacts and offices.
bool HasContact(const WorldDescription& w, const std::string& name) {
  for (const WorldContact& c : w.contacts) {
    if (c.name == name) return true;
  }
  return false;
}

bool HasOffice(const WorldDescription& w, const std::string& code) {
  for (const WorldOffice& o : w.offices) {
    if (o.code == code) return true;
  }
  return false;
}

std::string CheckSiteParts(const WorldDescription& w, const WorldSite& s) {
  const std::string name = "site " + s.id;
  for (const WorldChannel& c : s.channels) {
    if (c.index < 0 || c.index >= kSiteChannels) return name + ": channels are numbered 1..16";
    std::string fault = FirstOf({c.name ? Fits(name + ": the channel name", *c.name, SiteField::channelNameSize) : "",
                                 // normalisation ends every channel text at 40 characters
                                 Fits(name + ": the channel text", c.text, SiteField::channelTextSize)});
    if (!fault.empty()) return fault;
  }
  // The rule count is checked before any single rule.
  if (s.forwards.size() > static_cast<std::size_t>(kSiteForwardRules)) return name + ": 20 forward rules at most";
  for (const WorldForward& f : s.forwards) {
    // A rule that sends by SMS or e-mail must name a contact; a rule that does neither may leave
    // the contact empty, but any contact it names must exist.
    if ((f.sms || f.email) && f.contact.empty()) return name + ": a rule that sends needs a contact";
    if (!f.contact.empty() && !HasContact(w, f.contact)) return name + ": no contact named " + f.contact;
    // Formats are ordered, and any value past keyValue is unknown.
    if (f.format > ForwardFormat::keyValue) return name + ": unknown forward format";
  }
  for (const std::string& code : s.offices) {
    if (!HasOffice(w, code)) return name + ": no office " + code;
  }
  return {};
}

std::string CheckSites(const WorldDescription& w) {
  std::set<std::string> ids;
  for (const WorldSite& s : w.sites) {
    // idSize counts the terminator, so the id must have exactly idSize-1 characters.
    if (s.id.size() != SiteField::idSize - 1) {
      return "site id \"" + s.id + "\" is not 7 characters long (the site list removes such sites)";
    }
    if (!ids.insert(s.id).second) return "site " + s.id + " is described twice";
    std::string fault = FirstOf({Fits("the description", s.description, SiteField::descriptionSize),
                                 Fits("the phone number", s.phone1, SiteField::phoneSize),
                                 Fits("the phone number", s.phone2, SiteField::phoneSize),
                                 CheckSiteParts(w, s)});
    if (!fault.empty()) return fault;
  }
  return {};
}

}  // namespace

std::string CheckWorld(const WorldDescription& world) {
  return FirstOf({CheckSettings(world), CheckPorts(world), CheckPeople(world), CheckSites(world)});
}

bool SiteIdWidthsFit(int part1Width, int part2Width) {
  const auto inRange = [](int width) { return width >= 2 && width <= 7; };
  // Both widths must be 2..7 and sum to 7: 3 and 4 pass, 4 and 4 fail on the sum, 1 and 6 fail on
  // the range.
  return inRange(part1Width) && inRange(part2Width) && part1Width + part2Width == 7;
}

std::optional<std::uint8_t> BaudCodeOf(int baud) {
  // Tries codes 0..kMaxBaudCode in order through BaudFromCode and returns the first whose rate
  // equals baud; a rate no code gives yields nullopt.
  for (int code = 0; code <= kMaxBaudCode; ++code) {
    if (BaudFromCode(static_cast<std::uint8_t>(code)) == baud) return static_cast<std::uint8_t>(code);
  }
  return std::nullopt;
}

}  // namespace korv::worldgen
