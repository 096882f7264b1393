#pragma once
// What the file layer was asked to wait while it lives (a retrying open asks for half a second at
// a time), none of it waited: a test tells a quick try from a retrying one by what the program
// asked for, not by how long a loaded machine took.

#include <chrono>

#include "store/files/SafeStdioFile.h"

namespace korv::test {

class RequestedWaits {
 public:
  RequestedWaits() {
    DefaultFileEnvironment().sleep = [this](std::chrono::milliseconds ms) { total_ += ms; };
  }
  ~RequestedWaits() { DefaultFileEnvironment().sleep = [](std::chrono::milliseconds) {}; }
  RequestedWaits(const RequestedWaits&) = delete;
  RequestedWaits& operator=(const RequestedWaits&) = delete;
  std::chrono::milliseconds Total() const { return total_; }
  void Reset() { total_ = {}; }

 private:
  std::chrono::milliseconds total_{0};
};

}  // namespace korv::test
