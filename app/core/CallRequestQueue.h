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

namespace korv {

constexpr const char* kCallRequestFileName = "remoterequest.001";
constexpr const char* kAllUsersFolderName = "allusers";

// Receives one line for every request that could not be written.
using LostRequestLog = std::function<void(const std::string& line)>;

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
