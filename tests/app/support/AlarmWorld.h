#pragma once
// A small world for the alarm core's tests, built with the suite's own writers: a data folder
// with a logger site database, a phone book, the call program's "allusers" folder, language
// texts and settings pinned to a fixed clock; plus coded payloads and stored messages as the
// loggers and the SMS program write them.

#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "app/core/AlarmCore.h"
#include "app/core/AlarmPayload.h"
#include "store/files/ByteIO.h"
#include "store/text/LanguageTable.h"
#include "store/exports/PhoneBook.h"
#include "store/files/SafeStdioFile.h"
#include "store/sites/SiteDatabaseWriter.h"
#include "store/sites/SiteRecord.h"
#include "store/support/ScratchFolder.h"
#include "store/support/SiteFixtures.h"

namespace korv::test {

// ---- coded payloads and stored messages ------------------------------------------------------

struct PayloadTime {
  int minute, hour, day, month, year;
};

inline std::vector<std::uint8_t> PayloadBytes(const std::string& site, int channelPlusOne, int code, PayloadTime t,
                                              int flags) {
  std::vector<std::uint8_t> b(19, 0);
  for (std::size_t i = 0; i < 7 && i < site.size(); ++i) b[1 + i] = static_cast<std::uint8_t>(site[i]);
  b[8] = static_cast<std::uint8_t>(channelPlusOne);
  b[9] = static_cast<std::uint8_t>(code);
  b[10] = static_cast<std::uint8_t>(t.minute);
  b[11] = static_cast<std::uint8_t>(t.hour);
  b[12] = static_cast<std::uint8_t>(t.day);
  b[13] = static_cast<std::uint8_t>(t.month);
  b[14] = static_cast<std::uint8_t>(t.year);
  b[15] = 0x12;
  b[16] = 0x34;
  b[17] = static_cast<std::uint8_t>(flags);
  return b;
}

inline std::string PayloadHex(const std::vector<std::uint8_t>& bytes) {
  std::string hex;
  char pair[3];
  for (std::uint8_t b : bytes) {
    std::snprintf(pair, sizeof pair, "%02X", b);
    hex += pair;
  }
  return hex;
}

inline std::string PayloadText(const std::vector<std::uint8_t>& bytes) { return "\"" + PayloadHex(bytes) + "\""; }

// A msgstore.sms record: sender at 23, text length at 55, text at 59.
inline std::vector<std::uint8_t> MessageRecord(const std::string& sender, const std::string& text) {
  std::vector<std::uint8_t> r(220, 0);
  std::copy(sender.begin(), sender.end(), r.begin() + 23);
  const std::size_t n = std::min<std::size_t>(text.size(), 161);
  WriteI16(r, 55, static_cast<std::int16_t>(n));
  std::copy_n(text.begin(), n, r.begin() + 59);
  return r;
}

// A record file as the suite writes it: each record behind {state u16, length u32}.
inline std::vector<std::uint8_t> QueueFile(const std::vector<std::pair<int, std::vector<std::uint8_t>>>& records) {
  std::vector<std::uint8_t> out;
  for (const auto& [state, body] : records) {
    std::vector<std::uint8_t> h(6, 0);
    WriteU16(h, 0, static_cast<std::uint16_t>(state));
    WriteU32(h, 2, static_cast<std::uint32_t>(body.size()));
    out.insert(out.end(), h.begin(), h.end());
    out.insert(out.end(), body.begin(), body.end());
  }
  return out;
}

// ---- the world -------------------------------------------------------------------------------

inline constexpr ProgramSeconds kWorldNow = kSiteTestNow;

// The core's list as the view loads it at the start: the unacknowledged alarms and those of the
// period, which by default reaches back to the first of the world's alarms.
inline void LoadListAsAtStart(CAlarmCore& core, ProgramSeconds period = kWorldNow) {
  auto list = core.NewAlarmList();
  list->Load(true, true, period, kWorldNow);
  core.SetAlarmList(std::move(list));
}

// Timer seconds until the core has nothing left to do (no note, no road of an earlier data folder),
// a minute at most: a loaded machine may need more seconds than one for a second's steps.
inline void SecondsUntilNothingIsLeft(CAlarmCore& core) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  do {
    core.WalkMessageStore();
  } while ((core.Journal().Count() != 0 || core.EarlierFolderRoads() != 0) && std::chrono::steady_clock::now() < end);
}

struct ForwardRuleSpec {
  bool sms = false;
  int contact = 0;
  bool email = false;
  int format = 0;
  bool file = false;
};

inline void SetForwardRuleBytes(Bytes site, int rule, const ForwardRuleSpec& r) {
  const std::size_t at = SiteField::forwardRules + SiteField::forwardRuleSize * static_cast<std::size_t>(rule);
  site[at + 0] = r.sms ? 1 : 0;
  WriteI16(site, at + 2, static_cast<std::int16_t>(r.contact));
  site[at + 4] = r.email ? 1 : 0;
  site[at + 5] = static_cast<std::uint8_t>(r.format);
  site[at + 6] = r.file ? 1 : 0;
}

class AlarmWorld {
 public:
  AlarmWorld() : data(dir / "DATA") {
    std::filesystem::create_directories(data + "/allusers");
    DefaultFileEnvironment().sleep = [](std::chrono::milliseconds) {};
    DefaultFileEnvironment().errorLogPath = dir / "FileErrors.txt";
    texts.Resize(1100);
    const std::pair<int, const char*> words[] = {
        {788, "Korvane"}, {301, "Time"},       {128, "Site"},         {386, "Channel"},
        {955, "Alarm"},   {891, "Unknown site"}, {832, "Reading report"}, {1012, "Cleared"},
        {960, "High alarm"}, {961, "Low alarm"}, {962, "Low/high alarm"}, {963, "High pressure"},
        {964, "Low pressure"}, {965, "Low/high pressure"}, {966, "Night flow"}, {977, "Battery low"},
        {976, "Mains off"}};
    for (auto [n, t] : words) texts.SetText(t, n);
    sites = TestSiteSettings(data);
  }

  ~AlarmWorld() { DefaultFileEnvironment().errorLogPath = savedErrorLog_; }
  AlarmWorld(const AlarmWorld&) = delete;
  AlarmWorld& operator=(const AlarmWorld&) = delete;

  // A site with a description, phone, one named channel 0 and its rules.
  SiteRecord& AddSite(const std::string& id, const std::string& description, const std::string& phone,
                      const std::vector<ForwardRuleSpec>& rules = {}) {
    auto site = MakeSite(sites, id, description, phone);
    SetSiteChannelName(*site, 0, "Inlet pressure", 150);
    SetSiteChannelText(*site, 0, "North main");
    for (int i = 0; i < kSiteForwardRules; ++i) SetForwardRuleBytes(*site, i, {});
    for (std::size_t i = 0; i < rules.size(); ++i) SetForwardRuleBytes(*site, static_cast<int>(i), rules[i]);
    records.push_back(*site);
    return records.back();
  }

  void WriteSites() {
    CSiteDatabaseWriter writer(data, "loggerdb");
    for (const SiteRecord& r : records) writer.Add(SiteId(r), r);
    writer.Write();
  }

  void WriteContacts(const std::vector<PhoneBookEntry>& entries) { WritePhoneBook(data, entries); }

  // The site AB12345 whose rule 0 sends an SMS to the duty contact and writes the long text file.
  void WriteForwardingSite() {
    AddSite("AB12345", "Reservoir inlet", "07700900123", {{true, 0, false, 0, true}});
    WriteSites();
    WriteContacts({{"07700111222", "Duty", "duty@example.test"}});
  }

  AlarmCoreSettings Settings(int mode = kModeNormal) const {
    AlarmCoreSettings s;
    s.list.mode = mode;
    s.list.dataFolder = data;
    s.list.secondDataFolder = dir / "MIRROR";
    s.list.now = [] { return static_cast<std::int64_t>(kWorldNow); };
    s.list.lostRequestLog = [](const std::string&) {};
    s.pendingFolder = dir.Path();  // the instance's journal stays in the test's own folder
    s.sites = sites;
    s.idRules = StandardReportIdRules(4, 3);
    s.forward.dataFolder = data;
    s.forward.folders = {data + "\\ASCII", data + "\\CODE", data + "\\SLA"};
    s.forward.exportNames.prefixChars = {'A', 'W'};
    s.forward.localNow = [] { return kWorldNow; };
    s.forward.mail.host = "127.0.0.1";
    s.forward.mail.port = 1;  // nothing listens: tests that send give a server's port
    s.forward.mail.fromAddress = "korvane@example.test";
    s.forward.mailLimits.connect = std::chrono::milliseconds(3000);
    s.forward.mailLimits.total = std::chrono::milliseconds(8000);
    s.forward.mailErrorPath = dir / "emailerror.xml";
    s.forward.version = "V4.84";
    return s;
  }

  std::string CaptureFile(const std::string& text, int port = 0) const {
    char name[32];
    std::snprintf(name, sizeof name, "coma%02d00.tmp", port);
    std::string path = dir / name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    return path;
  }

  std::string Data(const std::string& name) const { return data + "/" + name; }

  ScratchFolder dir;
  std::string data;
  CLanguageTable texts;
  SiteSettings sites;
  std::deque<SiteRecord> records;  // a deque: AddSite hands out references

 private:
  std::string savedErrorLog_ = DefaultFileEnvironment().errorLogPath;
};

// Lines ended as the capture files hold them.
inline std::string CrLf(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += l + "\r\n";
  return text;
}

}  // namespace korv::test
