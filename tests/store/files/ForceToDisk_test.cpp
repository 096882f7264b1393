// Forcing writes to disk: each force goes through the file environment's calls (which a test
// replaces), is made again when a signal breaks it off, and answers whether the system took it.
#include "store/files/ForceToDisk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "store/support/ScratchFolder.h"

namespace korv {
namespace {

using test::ScratchFolder;

// What the environment's forcing calls were given; each answers from a list of errors in turn
// (0: done), then done.
struct SeenForces {
  std::vector<std::string> calls;  // "data" or "folder"/"file" for fsync, by what the descriptor is
  std::vector<int> errors;

  FileEnvironment Environment() {
    FileEnvironment env;
    env.calls.fdatasync = [this](int fd) { return Answer("data", fd); };
    env.calls.fsync = [this](int fd) {
      struct stat st {};
      return Answer(::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) ? "folder" : "file", fd);
    };
    return env;
  }

 private:
  int Answer(const std::string& what, int fd) {
    calls.push_back(what);
    const int error = calls.size() <= errors.size() ? errors[calls.size() - 1] : 0;
    if (error == 0) return ::fcntl(fd, F_GETFD) == -1 ? -1 : 0;  // a closed descriptor: EBADF, as the system
    errno = error;
    return -1;
  }
};

struct ForceCase {
  const char* name;
  std::function<bool(const ScratchFolder& dir, FileEnvironment& env)> force;
  std::vector<int> errors;  // the environment's answers in turn
  bool forced;
  std::vector<std::string> calls;
};

void PrintTo(const ForceCase& c, std::ostream* os) { *os << c.name; }

bool ForceOpenFile(const ScratchFolder& dir, FileEnvironment& env) {
  CSafeStdioFile file(env);
  return file.Open(dir / "f", FileMode::modeReadWrite | FileMode::modeCreate | FileMode::typeBinary) &&
         file.Write("x", 1) && file.ForceToDisk();
}

const ForceCase kForceCases[] = {
    {"AnOpenFilesData", ForceOpenFile, {}, true, {"data"}},
    {"AfterAnInterruption", ForceOpenFile, {EINTR, EINTR}, true, {"data", "data", "data"}},
    {"RefusedByTheDisk", ForceOpenFile, {EIO}, false, {"data"}},
    {"AClosedFile", [](const ScratchFolder&, FileEnvironment& env) { return CSafeStdioFile(env).ForceToDisk(); }, {},
     false, {}},
    {"NoDescriptor", [](const ScratchFolder&, FileEnvironment& env) { return ForceFileData(-1, env); }, {}, false, {}},
    {"AFolder", [](const ScratchFolder& dir, FileEnvironment& env) { return ForceFolder(dir.Path(), env); }, {}, true,
     {"folder"}},
    {"TheCurrentFolder", [](const ScratchFolder&, FileEnvironment& env) { return ForceFolder("", env); }, {}, true,
     {"folder"}},
    {"AFolderAfterAnInterruption",
     [](const ScratchFolder& dir, FileEnvironment& env) { return ForceFolder(dir.Path(), env); }, {EINTR}, true,
     {"folder", "folder"}},
    {"AFolderRefused", [](const ScratchFolder& dir, FileEnvironment& env) { return ForceFolder(dir.Path(), env); },
     {EIO}, false, {"folder"}},
    {"AMissingFolder", [](const ScratchFolder& dir, FileEnvironment& env) { return ForceFolder(dir / "none", env); },
     {}, false, {}},
    {"TheFolderOfAFile",
     [](const ScratchFolder& dir, FileEnvironment& env) { return ForceFolderOf(dir / "any-name", env); }, {}, true,
     {"folder"}},
    {"TheFolderOfAFileInAMissingFolder",
     [](const ScratchFolder& dir, FileEnvironment& env) { return ForceFolderOf(dir / "none/f", env); }, {}, false, {}},
};

class ForceToDiskTest : public ::testing::TestWithParam<ForceCase> {};

TEST_P(ForceToDiskTest, GoesThroughTheEnvironment) {
  ScratchFolder dir;
  SeenForces seen;
  seen.errors = GetParam().errors;
  FileEnvironment env = seen.Environment();
  EXPECT_EQ(GetParam().force(dir, env), GetParam().forced);
  EXPECT_EQ(seen.calls, GetParam().calls);
}

INSTANTIATE_TEST_SUITE_P(Cases, ForceToDiskTest, ::testing::ValuesIn(kForceCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The default calls are the system's own: a real file and folder are forced.
TEST(ForceToDisk, TheSystemForcesARealFileAndFolder) {
  ScratchFolder dir;
  CSafeStdioFile file;
  ASSERT_TRUE(file.Open(dir / "f", FileMode::modeReadWrite | FileMode::modeCreate | FileMode::typeBinary));
  ASSERT_TRUE(file.Write("x", 1));
  EXPECT_TRUE(file.ForceToDisk());
  EXPECT_TRUE(ForceFolderOf(file.GetFilePath()));
}

}  // namespace
}  // namespace korv
