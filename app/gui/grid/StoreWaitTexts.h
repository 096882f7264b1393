#pragma once
// What the window says while the alarm store cannot be read or opened now: the status bar's text
// while a reload waits for the store, the error log's line when it begins to wait, the box of a
// delete that found the store held, and the count pane before the store was first read. The
// language table has no texts for these: they are the program's own.

#include <QString>
#include <string>

namespace korv {

// lastRead: the grid shows the alarms as the store was last read; else nothing has been read
// from it yet. cause: the file layer's, of the failed open or read. The grid's text; the status
// bar's is shorter (what the grid and the count pane show is left to them), so that it shows
// whole, the path and all, at the window's first width.
QString StoreWaitText(const std::string& storePath, int cause, bool lastRead);
QString StoreWaitNotice(const std::string& storePath, int cause);
std::string StoreWaitLogLine(const std::string& storePath, int cause);
QString DeleteNotDoneText(const std::string& storePath, int cause);
// Who waits for a file another program holds, in the words of the store's waiting text: "<who>
// waits for <what>, which another program is using (<path>)." And the error log's line, once when
// the wait begins.
QString FileWaitText(const QString& who, const QString& what, const std::string& path);
// The status bar's, which shows whole at the window's first width: "Waiting for <what>, which
// another program is using (<path>)."
QString FileWaitNotice(const QString& what, const std::string& path);
std::string FileWaitLogLine(const std::string& who, const std::string& path);
// The count pane's word before the store was first read, and its tool tip.
QString CountNotReadText();
QString CountNotReadTip();

}  // namespace korv
