// Statements of the sites: a site line, then the lines that belong to it.

#include "tools/worldgen/WorldStatements.h"

namespace korv::worldgen {

namespace {

// Adds a new site to the end of the list, and the statements after it attach to that last site.
// Each optional word is converted only while there is no fault. The site is pushed only when every
// word converts, so a refused phone number adds no site at all.
std::string Site(WorldDescription& w, const Words& a) {
  std::string fault = NeedWords(a, 1, 4, "site ID [DESCRIPTION [PHONE1 [PHONE2]]]");
  WorldSite site;
  if (fault.empty()) fault = ParseStoredText("the site id", a[0], site.id);
  if (fault.empty() && a.size() > 1) fault = ParseStoredText("the description", a[1], site.description);
  if (fault.empty() && a.size() > 2) fault = ParseStoredText("the phone number", a[2], site.phone1);
  if (fault.empty() && a.size() > 3) fault = ParseStoredText("the phone number", a[3], site.phone2);
  if (fault.empty()) w.sites.push_back(site);
  return fault;
}

// The site the statement belongs to, or null with a fault.
WorldSite* LastSite(WorldDescription& w, const char* keyword, std::string& fault) {
  if (w.sites.empty()) fault = std::string(keyword) + " belongs to a site: put a site line above it";
  return w.sites.empty() ? nullptr : &w.sites.back();
}

std::string LoggerType(WorldDescription& w, const Words& a) {
  std::string fault = NeedWords(a, 1, 1, "logger-type CODE");
  // The last site is looked up only after the word count passes, so a usage fault is reported
  // before a missing site line.
  WorldSite* site = fault.empty() ? LastSite(w, "logger-type", fault) : nullptr;
  std::uint8_t type = 0;
  if (site) fault = ParseNumber("the logger type", a[0], 0, 255, type);
  // An empty fault here means LastSite found a site, so site is never null on this line; the range
  // 0..255 fits the uint8_t exactly.
  if (fault.empty()) site->loggerType = type;
  return fault;
}

// Reads one option as a keyword and its value and leaves i on the value, so the caller's ++i moves
// to the next keyword. For example `channel 3 Door type 12 text "Back"` reads "type" at 2 and "12"
// at 3, then "text" at 4 and "Back" at 5. A keyword with no word after it is reported as unknown.
// A repeated option overwrites the earlier one.
std::string ChannelOption(WorldChannel& channel, const Words& a, std::size_t& i) {
  if (i + 1 >= a.size() || (a[i] != "type" && a[i] != "text")) {
    return "unknown channel option \"" + a[i] + "\" (type N, text TEXT)";
  }
  ++i;
  if (a[i - 1] == "text") return ParseStoredText("the channel text", a[i], channel.text);
  std::int16_t type = 0;
  std::string fault = ParseNumber("the sensor type", a[i], 0, 32767, type);
  if (fault.empty()) channel.sensorType = type;
  return fault;
}

std::string Channel(WorldDescription& w, const Words& a) {
  // Six words at most: N, NAME and two option pairs.
  std::string fault = NeedWords(a, 2, 6, "channel N NAME|- [type N] [text TEXT]");
  WorldSite* site = fault.empty() ? LastSite(w, "channel", fault) : nullptr;
  WorldChannel channel;
  int number = 0;
  if (site) fault = ParseNumber("the channel", a[0], 1, 16, number);
  // Channels 1..16 become indexes 0..15; when there is no site, number stays 0, but the fault
  // already set keeps the channel from being pushed.
  channel.index = number - 1;
  std::string name;
  // "-" leaves the name unset, and ApplyChannels then keeps the name already in the record.
  if (fault.empty() && a[1] != "-") fault = ParseStoredText("the channel name", a[1], name);
  if (fault.empty() && a[1] != "-") channel.name = name;
  for (std::size_t i = 2; fault.empty() && i < a.size(); ++i) fault = ChannelOption(channel, a, i);
  if (fault.empty()) site->channels.push_back(channel);
  return fault;
}

// Flags may repeat harmlessly. "format" takes the next word, giving 0 for long, 1 for code and 2
// for keyvalue. A "format" with nothing after it falls through to the unknown-option fault.
std::string ForwardWhat(WorldForward& rule, const Words& a, std::size_t& i) {
  int format = 0;
  if (a[i] == "sms") {
    rule.sms = true;
  } else if (a[i] == "email") {
    rule.email = true;
  } else if (a[i] == "file") {
    rule.file = true;
  } else if (a[i] == "format" && i + 1 < a.size()) {
    std::string fault = ParseChoice("the format", a[++i], {"long", "code", "keyvalue"}, format);
    rule.format = static_cast<std::uint8_t>(format);
    return fault;
  } else {
    return "unknown forward option \"" + a[i] + "\" (sms, email, file, format long|code|keyvalue)";
  }
  return {};
}

std::string Forward(WorldDescription& w, const Words& a) {
  std::string fault = NeedWords(a, 2, 6, "forward CONTACT|- sms|email|file... [format long|code|keyvalue]");
  WorldSite* site = fault.empty() ? LastSite(w, "forward", fault) : nullptr;
  WorldForward rule;
  // "-" leaves rule.contact as constructed, and the name is not converted.
  if (site && a[0] != "-") fault = ParseStoredText("the contact", a[0], rule.contact);
  for (std::size_t i = 1; fault.empty() && i < a.size(); ++i) fault = ForwardWhat(rule, a, i);
  if (fault.empty()) site->forwards.push_back(rule);
  return fault;
}

// Each word is one office code, appended in order. Codes before a refused one are already on the
// site when the fault returns.
std::string Member(WorldDescription& w, const Words& a) {
  std::string fault = NeedWords(a, 1, 100, "member OFFICE...");
  WorldSite* site = fault.empty() ? LastSite(w, "member", fault) : nullptr;
  for (std::size_t i = 0; site && fault.empty() && i < a.size(); ++i) {
    std::string code;
    fault = ParseStoredText("the office", a[i], code);
    if (fault.empty()) site->offices.push_back(code);
  }
  return fault;
}

// Keyword, handler, and whether the line carries a password; no site statement does.
constexpr Statement kSiteStatements[] = {
    {"site", Site, false},       {"logger-type", LoggerType, false}, {"channel", Channel, false},
    {"forward", Forward, false}, {"member", Member, false},
};

}  // namespace

// The span views a static array, so it stays valid for the whole run.
std::span<const Statement> SiteStatements() { return kSiteStatements; }

}  // namespace korv::worldgen
