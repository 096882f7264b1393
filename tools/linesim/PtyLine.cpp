/*
 * Opens the simulator's end of the line, either the master of a fresh pseudo-terminal or an
 * existing terminal device, and puts the terminal side into raw, non-blocking mode. Each opener
 * reports failure through the error string and an empty optional, closing any descriptor it had
 * already opened. A PtyLine owns its descriptors: the move constructor leaves the source holding
 * -1, so only one destructor closes them. Read and Write never wait; they move only what the line
 * takes at that moment.
 */
#include "tools/linesim/PtyLine.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace korv::linesim {

bool MakeRaw(int fd) {
  termios tio{};
  if (tcgetattr(fd, &tio) != 0) return false;
  cfmakeraw(&tio);
  tio.c_cflag |= CLOCAL | CREAD;
  // VMIN and VTIME of zero make read return at once with whatever is queued, even nothing, instead
  // of waiting for a byte.
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  return tcsetattr(fd, TCSANOW, &tio) == 0;
}

std::optional<PtyLine> PtyLine::OpenPseudoTerminal(std::string& error) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
  // grantpt and unlockpt must both succeed before the slave can be opened; the master is closed on
  // any of the three failures.
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    error = std::string("cannot open a pseudo-terminal: ") + std::strerror(errno);
    if (master >= 0) close(master);
    return std::nullopt;
  }
  char name[256] = {};
  if (ptsname_r(master, name, sizeof name) != 0) {
    error = std::string("cannot name the pseudo-terminal: ") + std::strerror(errno);
    close(master);
    return std::nullopt;
  }
  // The slave is made raw before anybody opens it: its default echo would send every byte we
  // write straight back to us, and line editing would hold bytes back from the program.
  const int hold = open(name, O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (hold < 0 || !MakeRaw(hold)) {
    error = std::string("cannot set up ") + name + ": " + std::strerror(errno);
    if (hold >= 0) close(hold);
    close(master);
    return std::nullopt;
  }
  return PtyLine(master, hold, name);
}

std::optional<PtyLine> PtyLine::OpenDevice(const std::string& path, std::string& error) {
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    error = "cannot open " + path + ": " + std::strerror(errno);
    return std::nullopt;
  }
  if (!MakeRaw(fd)) {
    error = path + " is not a terminal";
    close(fd);
    return std::nullopt;
  }
  // A named device has no separate slave to hold, so holdFd is -1 and the destructor skips it.
  return PtyLine(fd, -1, path);
}

PtyLine::PtyLine(int fd, int holdFd, std::string peerPath)
    : fd_(fd), holdFd_(holdFd), peerPath_(std::move(peerPath)) {}

PtyLine::PtyLine(PtyLine&& other) noexcept
    : fd_(other.fd_), holdFd_(other.holdFd_), peerPath_(std::move(other.peerPath_)) {
  other.fd_ = -1;
  other.holdFd_ = -1;
}

PtyLine::~PtyLine() {
  if (holdFd_ >= 0) close(holdFd_);
  if (fd_ >= 0) close(fd_);
}

std::string PtyLine::Read() {
  std::string out;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd_, buffer, sizeof buffer);
    // A zero or negative result ends the loop, so an empty queue and an error both return what was
    // gathered so far.
    if (n <= 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  return out;
}

std::size_t PtyLine::Write(std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd_, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

}  // namespace korv::linesim
