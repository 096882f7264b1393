#pragma once
// The worldgen command line: options and description files into a world, written to a folder.

#include <ostream>
#include <string>
#include <vector>

namespace korv::worldgen {

inline constexpr int kCommandDone = 0;
inline constexpr int kCommandWriteFailed = 1;
inline constexpr int kCommandUsage = 2;  // a faulty option or description

// args without the program name. defaultTexts: where the English texts come from when no
// --texts is given (a folder of built word files, or the text table).
int RunWorldCommand(const std::vector<std::string>& args, const std::string& defaultTexts, std::ostream& out,
                    std::ostream& err);

}  // namespace korv::worldgen
