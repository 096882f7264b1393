#include "app/gui/grid/StoreWaitTexts.h"

#include "store/files/SafeStdioFile.h"

namespace korv {
namespace {

// A peer's lock is the usual reason; the others (a folder gone from the network, a failed read)
// are told without a guess.
bool HeldByPeer(int cause) { return cause == kCauseSharingViolation || cause == kCauseLockViolation; }

}  // namespace

QString StoreWaitText(const std::string& storePath, int cause, bool lastRead) {
  return QStringLiteral("Waiting for the alarm store %1, which %2: %3")
      .arg(QString::fromStdString(storePath),
           HeldByPeer(cause) ? QStringLiteral("another program is using") : QStringLiteral("cannot be read now"),
           lastRead ? QStringLiteral("the list shows the alarms as last read.")
                    : QStringLiteral("no alarm has been read from it yet."));
}

std::string StoreWaitLogLine(const std::string& storePath, int cause) {
  return FileErrorStamp() + storePath + ": the alarm list waits, the store cannot be read now (cause " +
         std::to_string(cause) + "); it is read again every second\r\n";
}

QString DeleteNotDoneText(const std::string& storePath, int cause) {
  return QStringLiteral("The alarm store %1 %2: the alarms still listed were not deleted. Please try again in a moment.")
      .arg(QString::fromStdString(storePath),
           HeldByPeer(cause) ? QStringLiteral("is in use by another program")
                             : QStringLiteral("cannot be opened now"));
}

}  // namespace korv
