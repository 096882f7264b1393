/*
 * Builds call requests and writes each one as a record into the request file under a data folder's
 * allusers folder. The writing goes through a record-queue-file subclass whose same-job tests take
 * the configured phone digit count. Send may ask a folder chooser for the folder and logs any
 * request it could not write. TrySend and Holds use only the first folder with a quick try, and
 * they log nothing.
 */
#include "app/core/CallRequestQueue.h"

#include <algorithm>
#include <ctime>

#include "store/files/FolderJoin.h"
#include "store/files/PathLookup.h"
#include "store/files/RecordQueueFile.h"
#include "store/files/SafeStdioFile.h"
#include "store/text/LogText.h"

namespace korv {
namespace {

// The request file with the call program's test for "the same job": a request that replaces a
// waiting one keeps the higher of the two priorities.
class CCallRequestFile : public CRecordQueueFile {
 public:
  CCallRequestFile(const std::string& folder, int phoneDigits)
      : CRecordQueueFile(kCallRequestFileName, folder.c_str(), nullptr), phoneDigits_(phoneDigits) {}

  // The queue file calls these tests to find a stored record for the same job; phoneDigits_ is
  // passed on to both tests.
  int IsSameRecord(Bytes newRecord, ConstBytes stored) override {
    return SameCallRequestKeepPriority(newRecord, stored, phoneDigits_);
  }
  int IsSameRecordPlain(ConstBytes first, ConstBytes second) override {
    return SameCallRequestPlain(first, second, phoneDigits_);
  }

 private:
  int phoneDigits_;
};

}  // namespace

CallRequest DownloadRequest(const std::string& siteId, char kind, std::int32_t value, std::int64_t dueTime) {
  CallRequest request;
  request.kind = kind;
  request.siteId = siteId;
  request.value = value;
  // The record keeps a 32-bit time, so dueTime is narrowed here.
  request.time = static_cast<std::int32_t>(dueTime);
  return request;
}

CallRequest SmsRequest(const std::string& phone, const std::string& text) {
  CallRequest request;
  request.kind = kRequestTextSms;
  request.siteId = kSmsRequestLabel;
  request.number = phone;
  request.text = text;
  // An SMS has no due time, and the fixed label takes the site id's place.
  request.time = 0;
  return request;
}

CCallRequestQueue::CCallRequestQueue(std::string dataFolder, int phoneDigits, LostRequestLog log)
    : dataFolder_(std::move(dataFolder)),
      requestFolder_(JoinFolder(dataFolder_, kAllUsersFolderName)),
      phoneDigits_(phoneDigits),
      log_(std::move(log)) {}

std::string CCallRequestQueue::RequestFilePath() const { return JoinFolder(requestFolder_, kCallRequestFileName); }

void CCallRequestQueue::UseSecondFolder(SecondFolderSettings settings) {
  // emplace replaces any chooser set before, along with all the statuses it kept.
  folderChooser_.emplace(dataFolder_, std::move(settings));
}

std::string CCallRequestQueue::RequestFolderFor(const CallRequest& request, bool twoFolders) {
  // Without UseSecondFolder, or when the caller does not ask for two folders, the first folder is
  // used and no status file is read.
  if (!twoFolders || !folderChooser_) return requestFolder_;
  return JoinFolder(folderChooser_->ChooseDataFolder(request.siteId), kAllUsersFolderName);
}

int CCallRequestQueue::Send(const CallRequest& request, bool twoFolders) {
  const std::string folder = RequestFolderFor(request, twoFolders);
  // A missing folder is not retried for seconds by the file layer: it will not appear meanwhile.
  if (!IsFolderPathCase(folder)) {
    LogLost(request, folder, "folder missing");
    return 0;
  }
  CallRequestRecord record = NewCallRequestRecord(request);
  CCallRequestFile file(folder, phoneDigits_);
  // A result of 0 from Append means nothing was written. It is logged, and the value goes back to
  // the caller as it is.
  int written = file.Append(record, false);
  if (!written) LogLost(request, folder, "file not opened");
  return written;
}

int CCallRequestQueue::TrySend(const CallRequest& request, WrittenFile* written) {
  // A missing folder gives 0 at once, with no log line, unlike Send.
  if (!IsFolderPathCase(requestFolder_)) return 0;
  CallRequestRecord record = NewCallRequestRecord(request);
  CCallRequestFile file(requestFolder_, phoneDigits_);
  // The quick try gives up instead of waiting on a held file, and written is passed through for
  // Append to report the file.
  return file.Append(record, false, FileWait::kQuickTry, written);
}

int CCallRequestQueue::Holds(const CallRequest& request, WrittenFile* found) {
  if (!IsFolderPathCase(requestFolder_)) return 0;
  CCallRequestFile file(requestFolder_, phoneDigits_);
  // The record is built just as for a send, so the same-job test sees it as it would be stored.
  return file.Holds(NewCallRequestRecord(request), FileWait::kQuickTry, found);
}

void CCallRequestQueue::LogLost(const CallRequest& request, const std::string& folder, std::string_view why) const {
  // Site ids come from the line: escaped, so that none starts a new log line.
  std::string line = FileErrorStamp() + "call request '" + LogText(std::string(1, request.kind)) + "' for " +
                     LogText(request.siteId.substr(0, 7)) + " not written to " +
                     LogText(JoinFolder(folder, kCallRequestFileName)) + " (" + std::string(why) + ")\r\n";
  // Without a log callback the line is built and dropped.
  if (log_) log_(line);
}

}  // namespace korv
