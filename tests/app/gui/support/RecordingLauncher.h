#pragma once
// A launcher that records the programs it is asked to start instead of starting them.

#include <string>
#include <vector>

#include "platform/launcher/ProgramLauncher.h"

namespace korv::test {

struct Launch {
  std::string program;
  std::vector<std::string> arguments;
  std::string folder;
};

class RecordingLauncher : public IProgramLauncher {
 public:
  bool Start(const std::string& program, const std::vector<std::string>& arguments, const std::string& folder) override {
    launches.push_back({program, arguments, folder});
    return startSucceeds;
  }
  std::vector<Launch> launches;
  bool startSucceeds = true;
};

}  // namespace korv::test
