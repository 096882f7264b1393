#pragma once
// The line simulator as a child process; its first line of output is the device to open.

#include <QProcess>
#include <QStringList>

#include <string>

namespace korv::test {

class LineSim {
 public:
  explicit LineSim(QStringList args);
  ~LineSim();
  LineSim(const LineSim&) = delete;
  LineSim& operator=(const LineSim&) = delete;
  const std::string& Device() const { return device_; }
  // What the simulator traced so far (every byte each way).
  std::string Trace();

 private:
  QProcess process_;
  std::string device_;
  std::string trace_;
};

}  // namespace korv::test
