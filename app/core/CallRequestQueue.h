#pragma once
// Jobs for the suite's call program: each request is appended to "remoterequest.001" in the
// "allusers" folder of the data folder, replacing a waiting request for the same job. The folder
// belongs to the call program's installation and is never made here; a request that cannot be
// written because it is missing is logged, so the loss is not silent.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/core/CallEntryLists.h"
#include "app/core/CallFolderChoice.h"
#include "app/core/CallRequestRecord.h"
#include "store/files/WrittenFile.h"

namespace korv {

constexpr const char* kCallRequestFileName = "remoterequest.001";
constexpr const char* kAllUsersFolderName = "allusers";

// Receives one line for every request that could not be written.
using LostRequestLog = std::function<void(const std::string& line)>;

// The requests of a new alarm: a data download of its site, due at dueTime (program seconds),
// and an SMS of forwarding to a phone number.
CallRequest DownloadRequest(const std::string& siteId, char kind, std::int32_t value, std::int64_t dueTime);
CallRequest SmsRequest(const std::string& phone, const std::string& text);

class CCallRequestQueue {
 public:
  // phoneDigits: the settings' count of trailing digits that make two numbers equal. The log
  // receives the lost requests (the program's settings give the file layer's error log).
  CCallRequestQueue(std::string dataFolder, int phoneDigits, LostRequestLog log);

  // 1 when the record was written, 0 when the request file could not be opened. twoFolders:
  // the request may go to the second data folder (see UseSecondFolder); this program's own
  // requests never ask for it.
  int Send(const CallRequest& request, bool twoFolders = false);

  // The second data folder for requests sent with twoFolders; without it they all go to the
  // first.
  void UseSecondFolder(SecondFolderSettings settings);

  // For a step that is tried again every second: one quick try at the request file and nothing
  // logged. 1 written; 0 not now (the file is held or cannot be written, or the folder is
  // missing). The request goes to the first folder. written, when given, receives the request
  // file for the force to come (WrittenFile.h).
  int TrySend(const CallRequest& request, WrittenFile* written = nullptr);
  // Whether the request file holds this very request, waiting or already taken by the call
  // program (a request written before the program ended is not written twice): 1 yes, 0 no, -1
  // the file cannot be read now. found: as CRecordQueueFile::Holds gives it.
  int Holds(const CallRequest& request, WrittenFile* found = nullptr);

  const std::string& RequestFolder() const { return requestFolder_; }
  std::string RequestFilePath() const;

  // The call entries and texts a caller keeps with the queue; freed with it.
  CCallEntryLists& Calls() { return calls_; }

 private:
  std::string RequestFolderFor(const CallRequest& request, bool twoFolders);
  void LogLost(const CallRequest& request, const std::string& folder, std::string_view why) const;

  std::string dataFolder_;
  std::string requestFolder_;
  int phoneDigits_;
  LostRequestLog log_;
  std::optional<CCallFolderChooser> folderChooser_;
  CCallEntryLists calls_;
};

}  // namespace korv
