#pragma once
// A pseudo-terminal pair whose master side the test plays as the far end of the line; the
// port under test opens the slave by its path.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

namespace korv::test {

class PtyPair {
 public:
  PtyPair() {
    char name[256];
    int slave = -1;
    if (openpty(&master_, &slave, name, nullptr, nullptr) != 0) throw std::runtime_error("openpty");
    path_ = name;
    // Only the port under test holds the slave; the open master keeps the pair alive.
    ::close(slave);
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  }
  ~PtyPair() { ::close(master_); }
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  const std::string& Path() const { return path_; }
  int Master() const { return master_; }

  bool PeerWrite(const std::string& bytes) const {
    return ::write(master_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  }
  // What the port sent, waiting at most waitMs for the first byte.
  std::string PeerRead(int waitMs = 500) const {
    pollfd p{master_, POLLIN, 0};
    poll(&p, 1, waitMs);
    char buf[4096];
    const ssize_t n = ::read(master_, buf, sizeof buf);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
  }

 private:
  int master_ = -1;
  std::string path_;
};

}  // namespace korv::test
