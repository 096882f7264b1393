#pragma once
// Forwarding of a new alarm of a known site by the site's 20 forward rules: per rule an SMS
// through the call program's request file, an e-mail over SMTP and a text file in the folder of
// the rule's format. Nothing is reported to the user: a failed e-mail leaves emailerror.xml, a
// file that cannot be made is skipped and the other sends go on. E-mails are handed to an outbox
// that sends them in the background, so a slow mail server never holds up the intake.

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/core/AlarmList.h"
#include "app/core/ForwardMessage.h"
#include "platform/MailOutbox.h"
#include "platform/MailSender.h"
#include "store/files/ByteIO.h"
#include "store/exports/ExportFileName.h"
#include "store/exports/PhoneBook.h"
#include "store/files/WrittenFile.h"
#include "store/sites/SiteRecord.h"

namespace korv {

class CAppSettings;
class CLanguageTable;

struct ForwardSettings {
  std::string dataFolder;                // holds the phone book
  unsigned dateOrder = 0;
  std::array<std::string, 3> folders;    // of the long, code and key/value texts
  ExportNameSettings exportNames;
  std::function<ProgramSeconds()> localNow;  // for the key/value file names
  MailServerSettings mail;
  MailLimits mailLimits;
  std::string mailErrorPath = kMailErrorFile;
  std::string version;
  CMailOutbox* outbox = nullptr;  // the program's e-mails go out through it
};

ForwardSettings ForwardSettingsFromApp(const CAppSettings& app);

// The folder of a format: entries 1 and 2 for their formats, the first entry for every other.
const std::string& ForwardFolder(const ForwardSettings& settings, int formatType);

// What became of a forwarded file: written (path: the file; none when the rule writes no file),
// not written now as the folder failed (missing, full or held: a later try may write it), not
// written now as every name the file may take is taken (the folder is well: only this file
// waits, for the folder's reader to take files), or never to be written there, as the folder's
// file system refuses its name at every try (path: the name refused; a FAT drive or a Windows
// share refuses * ? : < > " and letters it cannot spell).
struct ForwardFileWrite {
  enum class Result { kWritten, kWaits, kNamesTaken, kNameRefused };
  Result result = Result::kWaits;
  std::string path;
};

// Writes the text (LF as CR LF) as folder/name of the first free try. The file appears whole or
// not at all: written under a temporary name and forced to disk, then linked to the name, which
// never replaces a file (see LinkedNewFile.h); a name taken meanwhile by anybody moves the name on
// by a second, a thousand seconds at most. The folder is made when missing (MakeFolderPath). A
// file written has its data on disk (its folder's entry is the caller's to force).
ForwardFileWrite WriteForwardFile(const CForwardMessage& message, const std::string& folder, const std::string& text,
                                  const ForwardSettings& settings);
// At the start: the temporaries that a kill left in the forward folders go.
void RemoveLeftForwardTemporaries(const ForwardSettings& settings);
// How many files of the folder hold exactly text, among the names WriteForwardFile takes in turn
// (from the alarm's own second on, as long as they are taken), their paths added to found when
// given, each open for a force of what may not be on disk yet. Links are not followed.
int CountForwardFiles(const CForwardMessage& message, const std::string& folder, const std::string& text,
                      const ForwardSettings& settings, std::vector<WrittenFile>* found = nullptr);

// One new alarm's forwarding, rule by rule, so that each send is a step of its own that can be
// done, or tried again later, by itself: the alarm, its site record and channel name, and the
// phone book read once.
class CAlarmForwarding {
 public:
  CAlarmForwarding(ConstBytes siteRecord, const AlarmRecord& alarm, std::string channelName,
                   const ForwardSettings& settings, const CLanguageTable& texts);

  SiteForwardRule Rule(int rule) const;
  // The call request of the rule's SMS; none when the rule sends none (its flag is off, or its
  // contact is outside the phone book or has no number).
  std::optional<CallRequest> Sms(int rule) const;
  // The rule's e-mail; none when the rule sends none (likewise).
  std::optional<OutgoingMail> Email(int rule) const;
  // Writes the rule's file into the folder of its format (made when missing).
  ForwardFileWrite WriteFile(int rule) const;
  // How many files of the rule's folder already hold the rule's text for this alarm, under the
  // names its write would take (their files added to found, when given); 0 when the rule writes none.
  int FilesWritten(int rule, std::vector<WrittenFile>* found = nullptr) const;
  // Whether both rules write a file and the files are alike: one folder, names and text.
  bool SameFile(int a, int b) const;

 private:
  static bool ContactValid(int contact);
  CForwardMessage Message(int rule) const;

  ConstBytes siteRecord_;
  AlarmRecord alarm_;
  std::string channelName_;
  const ForwardSettings& settings_;
  const CLanguageTable& texts_;
  CPhoneBook book_;
  ForwardBodyTexts bodyTexts_;
};

}  // namespace korv
