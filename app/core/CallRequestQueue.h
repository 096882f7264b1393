#pragma once
// Jobs for the suite's call program: each request is appended to "remoterequest.001" in the
// "allusers" folder of the data folder, replacing a waiting request for the same job. The folder
// belongs to the call program's installation and is never made here; a request that cannot be
// written because it is missing is logged, so the loss is not silent.

#include <functional>
#include <string>
#include <string_view>

#include "app/core/CallRequestRecord.h"

namespace korv {

constexpr const char* kCallRequestFileName = "remoterequest.001";
constexpr const char* kAllUsersFolderName = "allusers";

// Receives one line for every request that could not be written.
using LostRequestLog = std::function<void(const std::string& line)>;

class CCallRequestQueue {
 public:
  // phoneDigits: the settings' count of trailing digits that make two numbers equal. Without a
  // log, lost requests are appended to the file layer's error log (FileErrors.txt).
  CCallRequestQueue(std::string dataFolder, int phoneDigits, LostRequestLog log = {});

  // 1 when the record was written, 0 when the request file could not be opened.
  int Send(const CallRequest& request);

  const std::string& RequestFolder() const { return requestFolder_; }
  std::string RequestFilePath() const;

 private:
  void LogLost(const CallRequest& request, std::string_view why) const;

  std::string dataFolder_;
  std::string requestFolder_;
  int phoneDigits_;
  LostRequestLog log_;
};

}  // namespace korv
