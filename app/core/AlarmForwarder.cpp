#include "app/core/AlarmForwarder.h"

#include <cstdio>

#include "app/core/AlarmTexts.h"
#include "store/settings/AppSettings.h"
#include "store/files/FolderJoin.h"
#include "store/files/FolderUtils.h"
#include "store/text/LanguageTable.h"
#include "store/files/PathLookup.h"
#include "store/exports/PhoneBook.h"
#include "store/files/SafeStdioFile.h"
#include "store/sites/SiteRecord.h"
#include "store/tables/VersionText.h"

namespace korv {
namespace {

constexpr int kFolderEntries = 3;
constexpr int kMaxNameTries = 1000;
constexpr int kMaxContactIndex = 199;

constexpr unsigned kForwardFileMode = FileMode::modeWrite | FileMode::shareExclusive | FileMode::typeText;

ForwardMessageArgs MessageArgs(ConstBytes siteRecord, const AlarmListNode& node, int formatType,
                               const ForwardSettings& settings, const CLanguageTable& texts) {
  ForwardMessageArgs a;
  a.formatType = formatType;
  std::copy_n(node.alarm.begin() + AlarmField::stamp, AlarmField::stampSize, a.stamp.begin());
  a.siteId = AlarmSiteId(node.alarm);
  a.channel = static_cast<std::int8_t>(AlarmChannel(node.alarm));
  a.channelName = node.ChannelName();
  a.type = static_cast<std::int8_t>(AlarmType(node.alarm));
  a.typeText = AlarmTypeText(AlarmType(node.alarm), texts);
  // The record holds texts for channels 0 to 15 only; any other channel has none.
  a.channelText = a.channel >= 0 && a.channel < kSiteChannels ? SiteChannelText(siteRecord, a.channel) : "";
  a.siteDescription = SiteDescription(siteRecord);
  a.isAlarm = true;
  a.dateOrder = settings.dateOrder;
  return a;
}

void SendSms(const CForwardMessage& message, const std::string& phone, CCallRequestQueue& requests) {
  CallRequest request;
  request.kind = kRequestTextSms;
  request.siteId = kSmsRequestLabel;
  request.number = phone;
  request.text = message.BuildSmsText();
  request.time = 0;
  requests.Send(request);
}

void SendEmail(const CForwardMessage& message, const std::string& address, const ForwardSettings& settings,
               const ForwardBodyTexts& bodyTexts) {
  OutgoingMail mail{settings.mail, settings.mailLimits, settings.mailErrorPath, address, message.BuildSubject(),
                    message.BuildBody(bodyTexts)};
  if (settings.outbox) {
    settings.outbox->Post(std::move(mail));
    return;
  }
  CMailSender sender(mail.server, mail.limits);
  sender.SetErrorFilePath(mail.errorFilePath);
  sender.SendAlarmEmail(mail.to, mail.subject, mail.body);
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

std::string WriteForwardFile(const CForwardMessage& message, const std::string& folder, const std::string& text,
                             const ForwardSettings& settings) {
  std::string dir = NormaliseSeparators(folder);
  MakeFolderPath(dir);
  dir = ResolvePathCase(dir);
  const ProgramSeconds now = settings.localNow ? settings.localNow() : 0;
  for (int attempt = 0; attempt < kMaxNameTries; ++attempt) {
    const std::string path = JoinFolder(dir, message.BuildFileName(attempt, settings.exportNames, now));
    // Made for this alarm alone and written through the same open: nothing that is in the name's
    // place already (a file, a planted link) is opened, and nothing can be put there before the write.
    CSafeStdioFile file;
    switch (file.CreateNew(path, kForwardFileMode)) {
      case CSafeStdioFile::CreateResult::kExists: continue;
      case CSafeStdioFile::CreateResult::kFailed: return {};
      case CSafeStdioFile::CreateResult::kCreated:
        if (file.WriteLine(text)) return path;
        // An empty or cut file would pass for a forwarded alarm.
        file.Close();
        std::remove(path.c_str());
        AppendFileErrorLine(FileErrorStamp() + path + ": the forwarded alarm could not be written\r\n");
        return {};
    }
  }
  return {};
}

void ForwardAlarm(ConstBytes siteRecord, const AlarmListNode& node, CCallRequestQueue& requests,
                  const ForwardSettings& settings, const CLanguageTable& texts) {
  if (siteRecord.size() < kSiteRecordSize) return;
  CPhoneBook book(settings.dataFolder);
  book.Load();
  const ForwardBodyTexts bodyTexts = ForwardBodyTextsFrom(texts, settings.version);
  for (int i = 0; i < kSiteForwardRules; ++i) {
    const SiteForwardRule rule = GetSiteForwardRule(siteRecord, i);
    if (!rule.sms && !rule.email && !rule.file) continue;
    const int formatType = rule.formatType;
    CForwardMessage message(MessageArgs(siteRecord, node, formatType, settings, texts));
    const int contact = rule.contactIndex;
    const bool contactValid = contact >= 0 && contact <= kMaxContactIndex;
    if (rule.sms && contactValid && !book.Phone(contact).empty()) SendSms(message, book.Phone(contact), requests);
    if (rule.email && contactValid && !book.Email(contact).empty()) {
      SendEmail(message, book.Email(contact), settings, bodyTexts);
    }
    if (rule.file) WriteForwardFile(message, ForwardFolder(settings, formatType), message.BuildBody(bodyTexts), settings);
  }
}

}  // namespace korv
