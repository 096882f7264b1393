#pragma once
// Starting other programs of the suite: by an argument list, never through a shell, so that no
// text from a report, a site id or a folder name can become part of a command.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korv {

using EnvironmentVariables = std::vector<std::pair<std::string, std::string>>;

class IProgramLauncher {
 public:
  virtual ~IProgramLauncher() = default;
  // Starts program with the arguments, in folder as its current folder, and does not wait for
  // it; false when it could not be started.
  virtual bool Start(const std::string& program, const std::vector<std::string>& arguments,
                     const std::string& folder) = 0;
  // The same with variables added to the child's environment (a logon handed to a new instance
  // of this program). A launcher that cannot pass them starts nothing rather than drop them.
  virtual bool StartWithEnvironment(const std::string& program, const std::vector<std::string>& arguments,
                                    const std::string& folder, const EnvironmentVariables& variables) {
    return variables.empty() && Start(program, arguments, folder);
  }
};

// The launcher of the running program: a detached process.
class CProcessLauncher : public IProgramLauncher {
 public:
  bool Start(const std::string& program, const std::vector<std::string>& arguments,
             const std::string& folder) override;
  bool StartWithEnvironment(const std::string& program, const std::vector<std::string>& arguments,
                            const std::string& folder, const EnvironmentVariables& variables) override;
};

// The sibling program `name` in folder: a regular file named name or name + ".exe", found
// without regard to case (the plain name first). None when it is not there.
std::optional<std::string> FindSiblingProgram(const std::string& folder, std::string_view name);

}  // namespace korv
