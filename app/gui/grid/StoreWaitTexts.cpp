/*
 * Builds the texts shown and logged while the alarm store, or another file, cannot be opened or
 * read now. Each store text picks its reason from HeldByPeer(cause), so the grid, the status bar,
 * the error log and the delete box word one failure alike. The on-screen texts end with the path
 * in parentheses, and the log lines begin with FileErrorStamp() and end in CR LF.
 */
#include "app/gui/grid/StoreWaitTexts.h"

#include "store/files/ReadHold.h"

namespace korv {

// A peer's lock (HeldByPeer) is the usual reason; the others (a folder gone from the network, a
// failed read) are told without a guess.

namespace {

// The one reason clause for StoreWaitText and StoreWaitNotice, so that the grid and the status bar
// always give the same cause.
QString WhyNotRead(int cause) {
  return HeldByPeer(cause) ? QStringLiteral("another program is using") : QStringLiteral("cannot be read now");
}

}  // namespace

// lastRead picks the opening: after a reload that read the store and then one that found it held,
// the grid says "Alarms as last read: waiting for the alarm store, which another program is using
// (<path>)."
QString StoreWaitText(const std::string& storePath, int cause, bool lastRead) {
  return QStringLiteral("%1: waiting for the alarm store, which %2 (%3).")
      .arg(lastRead ? QStringLiteral("Alarms as last read") : QStringLiteral("No alarm read yet"), WhyNotRead(cause),
           QString::fromStdString(storePath));
}

QString StoreWaitNotice(const std::string& storePath, int cause) {
  return QStringLiteral("Waiting for the alarm store, which %1 (%2).").arg(WhyNotRead(cause), QString::fromStdString(storePath));
}

// Unlike the on-screen texts, the log line gives the cause's number when it is not a peer's hold.
std::string StoreWaitLogLine(const std::string& storePath, int cause) {
  const std::string why = HeldByPeer(cause) ? "another program is using it"
                                            : "it cannot be read now (cause " + std::to_string(cause) + ")";
  return FileErrorStamp() + storePath + ": the alarm list waits, " + why + "; it is read again every second\r\n";
}

// It speaks of opening rather than reading, since a delete is refused at once instead of waiting.
QString DeleteNotDoneText(const std::string& storePath, int cause) {
  return QStringLiteral("The alarm store %1 %2: the alarms still listed were not deleted. Please try again in a moment.")
      .arg(QString::fromStdString(storePath),
           HeldByPeer(cause) ? QStringLiteral("is in use by another program")
                             : QStringLiteral("cannot be opened now"));
}

QString FileWaitText(const QString& who, const QString& what, const std::string& path) {
  return QStringLiteral("%1 waits for %2, which another program is using (%3).")
      .arg(who, what, QString::fromStdString(path));
}

QString FileWaitNotice(const QString& what, const std::string& path) {
  return QStringLiteral("Waiting for %1, which another program is using (%2).").arg(what, QString::fromStdString(path));
}

// who comes as a std::string here, not a QString as in FileWaitText, since the log line is built
// from std::string pieces.
std::string FileWaitLogLine(const std::string& who, const std::string& path) {
  return FileErrorStamp() + path + ": " + who + " waits, another program is using it; it is tried again every second\r\n";
}

QString CountNotReadText() { return QStringLiteral("not read"); }

QString CountNotReadTip() { return QStringLiteral("The alarm store has not been read yet: no alarm is counted."); }

}  // namespace korv
