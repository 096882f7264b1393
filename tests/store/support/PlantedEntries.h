#pragma once
// What anybody who can write to a shared folder may put under a name that a program keeps for
// files of its own: a FIFO (an open for reading waits for a writer), a folder, a socket, or a
// symbolic link to a file, to a FIFO elsewhere or to a device. And a bound for work that must
// never wait on one of them.

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <ostream>
#include <string>
#include <vector>

namespace korv::test {

struct PlantedEntryCase {
  const char* name;
  // Puts the entry at path; aside: a free path beside it for what a link points at.
  std::function<void(const std::string& path, const std::string& aside)> plant;
  std::filesystem::file_type type;  // of the entry itself, not followed
  // What an open that follows links finds there, as the error log names it; none for a file.
  const char* found = nullptr;
};
inline void PrintTo(const PlantedEntryCase& c, std::ostream* os) { *os << c.name; }

// A socket bound to path, left there once its process lets it go.
inline void PlantSocket(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  path.copy(address.sun_path, sizeof address.sun_path - 1);
  [[maybe_unused]] const int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  ::close(fd);
}

inline const PlantedEntryCase kPlantedEntries[] = {
    {"Fifo", [](const std::string& path, const std::string&) { ::mkfifo(path.c_str(), 0644); },
     std::filesystem::file_type::fifo, "a FIFO"},
    {"Folder", [](const std::string& path, const std::string&) { std::filesystem::create_directory(path); },
     std::filesystem::file_type::directory, "a folder"},
    {"LinkToAFile",
     [](const std::string& path, const std::string& aside) {
       std::ofstream(aside, std::ios::binary) << "kept";
       std::filesystem::create_symlink(aside, path);
     },
     std::filesystem::file_type::symlink},
    {"LinkToAFifo",
     [](const std::string& path, const std::string& aside) {
       ::mkfifo(aside.c_str(), 0644);
       std::filesystem::create_symlink(aside, path);
     },
     std::filesystem::file_type::symlink, "a FIFO"},
    {"Socket", [](const std::string& path, const std::string&) { PlantSocket(path); },
     std::filesystem::file_type::socket, "a socket"},
    {"LinkToTheZeroDevice",
     [](const std::string& path, const std::string&) { std::filesystem::create_symlink("/dev/zero", path); },
     std::filesystem::file_type::symlink, "a character device"},
};

// Runs work on a thread of its own: true when it ended within a minute. Work that waits on one of
// the FIFOs is then released (each opened for writing), so that the test still ends.
inline bool EndsWithinAMinute(const std::function<void()>& work, const std::vector<std::string>& fifos) {
  std::future<void> done = std::async(std::launch::async, work);
  if (done.wait_for(std::chrono::minutes(1)) == std::future_status::ready) return true;
  for (const std::string& fifo : fifos) {
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
  }
  done.wait();
  return false;
}

}  // namespace korv::test
