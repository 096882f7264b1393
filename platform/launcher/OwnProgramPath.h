#pragma once
// The path of the running program as it was started. The program's mode comes from the name it
// was started under (korvane, korvaneservice, remotekorvane: links to one binary), so a restart
// must start that name again, not the binary the link resolves to, and not a name searched for in
// the working folder (the program may have changed its current folder since).

#include <string>

namespace korv {

// startedAs: the program's first argument. The name it gives, in the folder of the running
// binary, when that file exists; else the running binary itself.
std::string OwnProgramPath(const std::string& startedAs);

// True when path is a regular file this user may run.
bool IsRunnableProgram(const std::string& path);

}  // namespace korv
