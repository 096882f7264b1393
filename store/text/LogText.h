#pragma once
// Text from outside in a log line: a site id from a logger's report, an SMS or a site database, a
// file or folder name, a server's reply. Each control byte (0x00 to 0x1F and 0x7F) is written as
// \xNN, so that no such text can end a line, forge one, or send a terminal its commands; every
// other byte stays as it is (the Windows-1252 letters of an id show as the id has them).

#include <string>
#include <string_view>

namespace korv {

std::string LogText(std::string_view text);

// A log entry as it goes into the file: its line ends (CR LF) kept, every other control byte
// escaped as LogText does. The last guard of a log writer; the text from outside in an entry is
// escaped where it is put in (LogText), so that a line end it holds is escaped too.
std::string LogEntryText(std::string_view entry);

}  // namespace korv
