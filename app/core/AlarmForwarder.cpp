#include "app/core/AlarmForwarder.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "app/core/AlarmTexts.h"
#include "app/core/CrashPoint.h"
#include "store/settings/AppSettings.h"
#include "store/files/FolderJoin.h"
#include "store/files/FolderUtils.h"
#include "store/files/LinkedNewFile.h"
#include "store/text/LanguageTable.h"
#include "store/text/LogText.h"
#include "store/files/PathLookup.h"
#include "store/files/ReadAt.h"
#include "store/files/RegularFile.h"
#include "store/files/SafeStdioFile.h"
#include "store/files/WholeFile.h"
#include "store/tables/VersionText.h"

namespace korv {
namespace {

constexpr int kFolderEntries = 3;
constexpr int kMaxNameTries = 1000;
constexpr int kMaxContactIndex = 199;

constexpr unsigned kForwardFileMode = FileMode::modeWrite | FileMode::shareExclusive | FileMode::typeText;

void LogUnwritten(const std::string& path) {
  AppendFileErrorLine(FileErrorStamp() + LogText(path) + ": the forwarded alarm could not be written\r\n");
}

ForwardMessageArgs MessageArgs(ConstBytes siteRecord, const AlarmRecord& alarm, const std::string& channelName,
                               int formatType, const ForwardSettings& settings, const CLanguageTable& texts) {
  ForwardMessageArgs a;
  a.formatType = formatType;
  std::copy_n(alarm.begin() + AlarmField::stamp, AlarmField::stampSize, a.stamp.begin());
  a.siteId = AlarmSiteId(alarm);
  a.channel = static_cast<std::int8_t>(AlarmChannel(alarm));
  a.channelName = channelName;
  a.type = static_cast<std::int8_t>(AlarmType(alarm));
  a.typeText = AlarmTypeText(AlarmType(alarm), texts);
  // The record holds texts for channels 0 to 15 only; any other channel has none.
  a.channelText = a.channel >= 0 && a.channel < kSiteChannels ? SiteChannelText(siteRecord, a.channel) : "";
  a.siteDescription = SiteDescription(siteRecord);
  a.isAlarm = true;
  a.dateOrder = settings.dateOrder;
  return a;
}

}  // namespace

ForwardSettings ForwardSettingsFromApp(const CAppSettings& app) {
  const SettingsRecord& r = app.GetRecord();
  ForwardSettings s;
  s.dataFolder = app.GetDataFolder();
  s.dateOrder = SettingU8(r, SettingsField::dateOrder);
  for (int i = 0; i < kFolderEntries; ++i) s.folders[static_cast<std::size_t>(i)] = ForwardFileFolder(r, i);
  s.exportNames = ExportNameSettingsFrom(r);
  s.localNow = [&app] { return app.GetLocalTime(nullptr, 0); };
  s.mail = MailServerSettingsFrom(r);
  s.version = GetVersionText();
  return s;
}

const std::string& ForwardFolder(const ForwardSettings& settings, int formatType) {
  const bool ownEntry = formatType == kForwardCodeText || formatType == kForwardKeyValueText;
  return settings.folders[ownEntry ? static_cast<std::size_t>(formatType) : 0];
}

namespace {

using WriteResult = ForwardFileWrite::Result;

// A name the folder did not take: refused for good (its path is told), or the write waits.
ForwardFileWrite NotTaken(const std::string& dir, const std::string& path, int error) {
  if (NameRefusedForGoodIn(dir, error)) return {WriteResult::kNameRefused, path};
  return {};
}

// The forwarded file's text written straight under the first free name: for a folder whose file
// system makes no links (a FAT drive), where a file cannot appear whole at once.
ForwardFileWrite WriteUnderFreeName(const CForwardMessage& message, const std::string& dir, const std::string& text,
                                    const ForwardSettings& settings, ProgramSeconds now) {
  for (int attempt = 0; attempt < kMaxNameTries; ++attempt) {
    const std::string path = JoinFolder(dir, message.BuildFileName(attempt, settings.exportNames, now));
    // Made for this alarm alone and written through the same open: nothing that is in the name's
    // place already (a file, a planted link) is opened, and nothing can be put there before the write.
    CSafeStdioFile file;
    switch (file.CreateNew(path, kForwardFileMode)) {
      case CSafeStdioFile::CreateResult::kExists: continue;
      case CSafeStdioFile::CreateResult::kFailed: return NotTaken(dir, path, file.LastError());
      case CSafeStdioFile::CreateResult::kCreated: {
        // The name as made, in the folder as spelt on disk.
        const std::string made = file.GetFilePath();
        if (file.WriteLine(text) && file.ForceToDisk()) return {WriteResult::kWritten, made};
        // An empty or cut file would pass for a forwarded alarm.
        file.Close();
        FileCalls().unlink(made.c_str());
        LogUnwritten(made);
        return {};
      }
    }
  }
  return {WriteResult::kNamesTaken, {}};
}

}  // namespace

// The programs that take files from the folder may open one the moment it appears: the text is
// written under a temporary name first and linked to the first free name once it is on disk, so
// that the name never shows an empty or part-written file, not even after a kill or a power cut.
// The folder has just made the temporary when it refuses the name: that refusal is the name's own.
ForwardFileWrite WriteForwardFile(const CForwardMessage& message, const std::string& folder, const std::string& text,
                                  const ForwardSettings& settings) {
  std::string dir = NormaliseSeparators(folder);
  MakeFolderPath(dir);
  const ProgramSeconds now = settings.localNow ? settings.localNow() : 0;
  CLinkedNewFile file;
  if (!file.Make(dir, kForwardFileMode)) return {};
  CrashPoint("forward-file-made");
  if (!file.File().WriteLine(text)) {
    LogUnwritten(JoinFolder(dir, message.BuildFileName(0, settings.exportNames, now)));
    return {};
  }
  CrashPoint("forward-file-written");
  for (int attempt = 0; attempt < kMaxNameTries; ++attempt) {
    const std::string name = message.BuildFileName(attempt, settings.exportNames, now);
    switch (file.LinkAs(name)) {
      case CSafeStdioFile::CreateResult::kExists: continue;
      case CSafeStdioFile::CreateResult::kCreated:
        CrashPoint("forward-file-linked");  // the temporary goes as the file object does
        return {WriteResult::kWritten, file.Path()};
      case CSafeStdioFile::CreateResult::kFailed:
        if (file.Unlinkable()) return WriteUnderFreeName(message, dir, text, settings, now);
        if (file.NameRefused()) return {WriteResult::kNameRefused, JoinFolder(dir, name)};
        return {};
    }
  }
  return {WriteResult::kNamesTaken, {}};
}

void RemoveLeftForwardTemporaries(const ForwardSettings& settings) {
  for (const std::string& folder : settings.folders) {
    if (!folder.empty()) RemoveLeftTemporaries(folder);
  }
}

namespace {

// Whether the open file holds exactly bytes.
bool HoldsExactly(int fd, const std::string& bytes) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || st.st_size != static_cast<off_t>(bytes.size())) return false;
  std::vector<std::uint8_t> held(bytes.size());
  return PreadExactly(fd, held.data(), held.size(), 0) && std::equal(held.begin(), held.end(), bytes.begin());
}

}  // namespace

// Each name is looked at through its open alone, never by name first: a link is not followed, and
// whatever else stands there (a FIFO) is passed by at once.
int CountForwardFiles(const CForwardMessage& message, const std::string& folder, const std::string& text,
                      const ForwardSettings& settings, std::vector<WrittenFile>* found) {
  const std::string dir = ResolvePathCase(NormaliseSeparators(folder));
  const std::string bytes = TextModeLineBytes(text);
  const ProgramSeconds now = settings.localNow ? settings.localNow() : 0;
  int count = 0;
  for (int attempt = 0; attempt < kMaxNameTries; ++attempt) {
    const std::string path = JoinFolder(dir, message.BuildFileName(attempt, settings.exportNames, now));
    const RegularOpen opened = OpenRegularFile(path, O_RDONLY | O_NOFOLLOW);
    if (!opened.Opened() && opened.error == ENOENT) break;  // a write would have taken this name
    if (!opened.Opened()) continue;
    WrittenFile file(path, opened.fd, {});
    if (!HoldsExactly(file.Fd(), bytes)) continue;
    ++count;
    file.Ranges().Add(0, static_cast<std::int64_t>(bytes.size()));
    if (found) found->push_back(std::move(file));
  }
  return count;
}

CAlarmForwarding::CAlarmForwarding(ConstBytes siteRecord, const AlarmRecord& alarm, std::string channelName,
                                   const ForwardSettings& settings, const CLanguageTable& texts)
    : siteRecord_(siteRecord),
      alarm_(alarm),
      channelName_(std::move(channelName)),
      settings_(settings),
      texts_(texts),
      book_(settings.dataFolder),
      bodyTexts_(ForwardBodyTextsFrom(texts, settings.version)) {}

SiteForwardRule CAlarmForwarding::Rule(int rule) const {
  if (siteRecord_.size() < kSiteRecordSize || rule < 0 || rule >= kSiteForwardRules) return {};
  return GetSiteForwardRule(siteRecord_, rule);
}

bool CAlarmForwarding::ContactValid(int contact) { return contact >= 0 && contact <= kMaxContactIndex; }

CForwardMessage CAlarmForwarding::Message(int rule) const {
  return CForwardMessage(MessageArgs(siteRecord_, alarm_, channelName_, Rule(rule).formatType, settings_, texts_));
}

std::optional<CallRequest> CAlarmForwarding::Sms(int rule) const {
  const SiteForwardRule r = Rule(rule);
  if (!r.sms || !ContactValid(r.contactIndex) || book_.Phone(r.contactIndex).empty()) return std::nullopt;
  return SmsRequest(book_.Phone(r.contactIndex), Message(rule).BuildSmsText());
}

std::optional<OutgoingMail> CAlarmForwarding::Email(int rule) const {
  const SiteForwardRule r = Rule(rule);
  if (!r.email || !ContactValid(r.contactIndex) || book_.Email(r.contactIndex).empty()) return std::nullopt;
  const CForwardMessage message = Message(rule);
  return OutgoingMail{settings_.mail, settings_.mailLimits, settings_.mailErrorPath, book_.Email(r.contactIndex),
                      message.BuildSubject(), message.BuildBody(bodyTexts_)};
}

ForwardFileWrite CAlarmForwarding::WriteFile(int rule) const {
  const SiteForwardRule r = Rule(rule);
  if (!r.file) return {ForwardFileWrite::Result::kWritten, {}};
  const CForwardMessage message = Message(rule);
  return WriteForwardFile(message, ForwardFolder(settings_, r.formatType), message.BuildBody(bodyTexts_), settings_);
}

int CAlarmForwarding::FilesWritten(int rule, std::vector<WrittenFile>* found) const {
  const SiteForwardRule r = Rule(rule);
  if (!r.file) return 0;
  const CForwardMessage message = Message(rule);
  return CountForwardFiles(message, ForwardFolder(settings_, r.formatType), message.BuildBody(bodyTexts_), settings_,
                           found);
}

bool CAlarmForwarding::SameFile(int a, int b) const {
  const SiteForwardRule ra = Rule(a);
  const SiteForwardRule rb = Rule(b);
  if (!ra.file || !rb.file) return false;
  if (ForwardFolder(settings_, ra.formatType) != ForwardFolder(settings_, rb.formatType)) return false;
  const CForwardMessage ma = Message(a);
  const CForwardMessage mb = Message(b);
  const ProgramSeconds now = settings_.localNow ? settings_.localNow() : 0;
  return ma.BuildFileName(0, settings_.exportNames, now) == mb.BuildFileName(0, settings_.exportNames, now) &&
         ma.BuildBody(bodyTexts_) == mb.BuildBody(bodyTexts_);
}

}  // namespace korv
