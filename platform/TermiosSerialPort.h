#pragma once
// ISerialPort on a POSIX terminal device. The line is held exclusively: an advisory flock keeps
// out other programs and other instances of this one (root ignores TIOCEXCL), and TIOCEXCL keeps
// out other users' opens of the device itself.

#include <termios.h>

#include "platform/SerialPort.h"

namespace korv {

// The termios speed of a baud rate; false for a rate the table does not hold.
bool TermiosSpeedOf(int baud, speed_t& speed);

class CTermiosSerialPort final : public ISerialPort {
 public:
  CTermiosSerialPort() = default;
  ~CTermiosSerialPort() override;
  CTermiosSerialPort(const CTermiosSerialPort&) = delete;
  CTermiosSerialPort& operator=(const CTermiosSerialPort&) = delete;

  int Open(const std::string& devicePath) override;
  bool IsOpen() const override { return fd_ >= 0; }
  void Close() override;
  int SetLine(int baud, int lineFormat) override;
  std::size_t Read(std::uint8_t* buffer, std::size_t length, int waitMs) override;
  std::size_t Write(const std::uint8_t* data, std::size_t length, int waitMs) override;
  void Purge() override;
  DtrResult SetDtr(bool on) override;

  int Fd() const { return fd_; }

 private:
  bool WaitFor(short events, int waitMs) const;
  bool OnlyCharacterFormatDiffers(const termios& wanted) const;

  int fd_ = -1;
};

}  // namespace korv
