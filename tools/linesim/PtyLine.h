// The simulator's end of the serial line: the master side of a new pseudo-terminal (whose slave
// the program opens), or a terminal device that the user names. Raw mode, non-blocking.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korv::linesim {

class PtyLine {
 public:
  // A new pseudo-terminal; PeerPath() is the device the program should open.
  static std::optional<PtyLine> OpenPseudoTerminal(std::string& error);
  // A terminal device that is already there (the far end of a cable or of a terminal pair).
  static std::optional<PtyLine> OpenDevice(const std::string& path, std::string& error);

  PtyLine(PtyLine&& other) noexcept;
  PtyLine& operator=(PtyLine&&) = delete;
  ~PtyLine();

  int Fd() const { return fd_; }
  const std::string& PeerPath() const { return peerPath_; }

  // Reads what the line holds (empty when nothing; no wait).
  std::string Read();
  // Writes what the line takes now; returns the count written.
  std::size_t Write(std::string_view bytes);

 private:
  PtyLine(int fd, int holdFd, std::string peerPath);

  int fd_;
  int holdFd_;  // our own handle on the slave, so the master never reads EIO between opens
  std::string peerPath_;
};

// Puts a terminal into raw mode (8 data bits, no echo, no line editing). False when not a tty.
bool MakeRaw(int fd);

}  // namespace korv::linesim
