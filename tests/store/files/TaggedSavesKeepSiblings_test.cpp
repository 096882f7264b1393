// What a save through each real writer of the suite's tagged files keeps (store/support/
// TaggedWriters.h), whatever happens while it runs: a full disk at the append, a write that fails
// at any step, a sibling that saves at any step (under the file's lock, or without it), a sibling
// that writes through a handle it kept open across the save, another owner and a group-writable
// mode, a second name linked to the file, and a folder where files may be written but not made.
// After each, the file is whole and reads, the sibling's record is there, the file is the same
// file (inode, mode, owner; molvey.cfg left readable by its owner alone) and nothing else lies in
// the folder; a save that failed leaves the old text or the new one, and the next save writes
// what is missing. Each runs over a file whose records the save overwrites in place and over one
// that holds them at an older, shorter size, so that the save appends.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/support/FillingDisk.h"
#include "store/files/TaggedFileUpdate.h"
#include "store/support/FileCallSteps.h"
#include "store/support/ScratchFolder.h"
#include "store/support/TaggedWriters.h"

namespace korv {
namespace {

using namespace test;
namespace fs = std::filesystem;

constexpr uid_t kOtherOwner = 1234;
constexpr gid_t kOtherGroup = 1234;
constexpr auto kBound = std::chrono::seconds(60);

// How the file holds the writer's record before the save.
enum class Start { kSameSizes, kOlderSizes };
constexpr Start kStarts[] = {Start::kSameSizes, Start::kOlderSizes};
const char* StartName(Start s) { return s == Start::kSameSizes ? "records overwritten in place" : "records appended"; }

struct FileState {
  ino_t inode = 0;
  mode_t mode = 0;
  uid_t owner = 0;
  gid_t group = 0;
  nlink_t links = 0;
};

FileState StateOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};
  return {st.st_ino, static_cast<mode_t>(st.st_mode & 07777), st.st_uid, st.st_gid, st.st_nlink};
}

// An access control list that also lets another user read the file.
constexpr const char* kAccessList = "system.posix_acl_access";

std::string AccessListGivingAnotherUserRead() {
  std::string list;
  auto put = [&list](std::uint16_t tag, std::uint16_t perm, std::uint32_t id) {
    std::uint8_t entry[8];
    WriteU16(entry, 0, tag);
    WriteU16(entry, 2, perm);
    WriteU32(entry, 4, id);
    list.append(reinterpret_cast<const char*>(entry), sizeof entry);
  };
  std::uint8_t version[4];
  WriteU32(version, 0, 2);
  list.append(reinterpret_cast<const char*>(version), sizeof version);
  put(0x01, 6, 0xFFFFFFFF);   // the owner
  put(0x02, 4, kOtherOwner);  // another user: read
  put(0x04, 4, 0xFFFFFFFF);   // the group
  put(0x10, 4, 0xFFFFFFFF);   // the mask
  put(0x20, 4, 0xFFFFFFFF);   // others
  return list;
}

std::string AccessListOf(const std::string& path) {
  std::string list(256, '\0');
  const ssize_t n = ::getxattr(path.c_str(), kAccessList, list.data(), list.size());
  list.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return list;
}

// Who holds the file's lock now, as a sibling's open would find it.
enum class Held { kNobody, kShared, kExclusive };

Held LockOf(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return Held::kNobody;
  Held held = Held::kExclusive;
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
    held = Held::kNobody;
  } else if (::flock(fd, LOCK_SH | LOCK_NB) == 0) {
    held = Held::kShared;
  }
  ::close(fd);
  return held;
}

// Whether this process holds the file open for writing (through any of its descriptors).
bool OpenForWriting(const std::string& path) {
  struct stat file {};
  if (::stat(path.c_str(), &file) != 0) return false;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    const int fd = std::atoi(entry.path().filename().c_str());
    struct stat open {};
    if (::fstat(fd, &open) != 0 || open.st_dev != file.st_dev || open.st_ino != file.st_ino) continue;
    if ((::fcntl(fd, F_GETFL) & O_ACCMODE) != O_RDONLY) return true;
  }
  return false;
}

// A sibling program's save on a thread of its own, started at a step of this thread's save. The
// save goes on once the sibling has saved, or once it waits for the file's lock (its retrying
// open pauses, until the save is done); either is a state, not a time.
class SiblingThread {
 public:
  explicit SiblingThread(std::function<bool()> save) : save_(std::move(save)) {}
  ~SiblingThread() { Finish(); }

  void Start() {
    thread_ = std::thread([this] {
      {
        std::lock_guard lock(mutex_);
        id_ = std::this_thread::get_id();
      }
      const bool saved = save_();
      std::lock_guard lock(mutex_);
      saved_ = saved;
      state_ = State::kDone;
      changed_.notify_all();
    });
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, kBound, [this] { return state_ != State::kRunning; });
  }
  bool Started() const { return thread_.joinable(); }

  // The file environment's pause, for every thread: the sibling's lasts until the save is done.
  void Pause() {
    std::unique_lock lock(mutex_);
    if (std::this_thread::get_id() != id_) return;
    state_ = State::kWaiting;
    waited_ = true;
    changed_.notify_all();
    changed_.wait_for(lock, kBound, [this] { return saveDone_; });
    state_ = State::kRunning;
  }

  // The save is done: a waiting sibling goes on. Answers whether the sibling saved.
  bool Finish() {
    {
      std::lock_guard lock(mutex_);
      saveDone_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
    return saved_;
  }
  bool Waited() const { return waited_; }

 private:
  enum class State { kRunning, kWaiting, kDone };
  std::function<bool()> save_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::thread::id id_;
  State state_ = State::kRunning;
  bool saveDone_ = false;
  bool waited_ = false;
  bool saved_ = false;
};

// A folder whose files may be written but where none may be made, linked or renamed, as a folder
// without write permission is for anyone but its owner.
class FolderMakingNoFiles {
 public:
  FolderMakingNoFiles() : saved_(FileCalls()) {
    FileSystemCalls& calls = FileCalls();
    calls.open = [this](const char* path, int flags, mode_t mode) {
      if ((flags & O_CREAT) && ::access(path, F_OK) != 0) return Refuse();
      return saved_.open(path, flags, mode);
    };
    calls.link = [this](const char*, const char*) { return Refuse(); };
    calls.linkOpen = [this](int, const char*) { return Refuse(); };
    calls.rename = [this](const char*, const char*) { return Refuse(); };
    calls.mkdir = [this](const char*, mode_t) { return Refuse(); };
  }
  ~FolderMakingNoFiles() { FileCalls() = saved_; }
  FolderMakingNoFiles(const FolderMakingNoFiles&) = delete;
  FolderMakingNoFiles& operator=(const FolderMakingNoFiles&) = delete;

 private:
  int Refuse() {
    errno = EACCES;
    return -1;
  }
  FileSystemCalls saved_;
};

class TaggedSavesKeepSiblingsTest : public ::testing::TestWithParam<TaggedWriter> {
 protected:
  void SetUp() override {
    saved_ = DefaultFileEnvironment();
    DefaultFileEnvironment().errorLogPath = logs_ / "FileErrors.txt";
    DefaultFileEnvironment().sleep = [this](std::chrono::milliseconds) {
      if (sibling_) sibling_->Pause();
    };
  }
  void TearDown() override { DefaultFileEnvironment() = saved_; }

  const TaggedWriter& Writer() const { return GetParam(); }
  std::string Path() const { return folder_ / Writer().file; }

  // The file before the save: the writer's text "old", the sibling's record, mode 0644 and the
  // given owner.
  void MakeStart(Start start, mode_t mode = 0644, uid_t owner = 0, gid_t group = 0) {
    for (const auto& entry : fs::directory_iterator(folder_.Path())) fs::remove_all(entry.path());
    if (start == Start::kSameSizes) {
      ASSERT_TRUE(Writer().save(folder_.Path(), "old"));
    } else {
      ASSERT_TRUE(WriteOlderRecord(Writer(), folder_.Path(), "old"));
    }
    ASSERT_TRUE(SiblingSaves(Path(), "sibling-old"));
    ASSERT_EQ(::chown(Path().c_str(), owner, group), 0);
    ASSERT_EQ(::chmod(Path().c_str(), mode), 0);
    before_ = StateOf(Path());
    ASSERT_EQ(Writer().read(folder_.Path()), "old");
  }

  bool Save(const std::string& text = "new") { return Writer().save(folder_.Path(), text); }

  // The file reads with one of the texts and the sibling's, and is the same file as before.
  void ExpectKept(const std::vector<std::string>& texts, const std::string& sibling = "sibling-old",
                  std::vector<std::string> names = {}) {
    EXPECT_TRUE(IsWholeTaggedFile(ReadBytes(Path()))) << "the file passes its checks and its chain is whole";
    const std::optional<std::string> text = Writer().read(folder_.Path());
    EXPECT_TRUE(text && std::find(texts.begin(), texts.end(), *text) != texts.end()) << text.value_or("(none)");
    EXPECT_EQ(SiblingText(Path()), sibling) << "the sibling's record";
    const FileState after = StateOf(Path());
    EXPECT_EQ(after.inode, before_.inode) << "the same file";
    EXPECT_EQ(after.owner, before_.owner);
    EXPECT_EQ(after.group, before_.group);
    EXPECT_EQ(after.mode, Writer().ownerOnly ? before_.mode & 0700 : before_.mode);
    EXPECT_EQ(after.links, before_.links);
    names.push_back(Writer().file);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(Names(), names) << "nothing made beside it";
  }

  // The save made in a process of the other owner (not root), as that owner is allowed to.
  bool SaveAsTheOtherOwner() {
    const pid_t child = ::fork();
    if (child == 0) {
      const bool other = ::setgroups(0, nullptr) == 0 && ::setgid(kOtherGroup) == 0 && ::setuid(kOtherOwner) == 0;
      ::_exit(other && Save() ? 0 : 1);
    }
    int status = -1;
    return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

  // A save under a fault leaves a file that reads with one of the texts; the next save, the
  // fault gone, writes what is missing.
  void SaveUnderAFaultThenAgain(Start start, const std::vector<std::string>& texts,
                                const std::function<void()>& saveUnderTheFault) {
    MakeStart(start);
    saveUnderTheFault();
    ExpectKept(texts);
    EXPECT_TRUE(Save("next"));
    ExpectKept({"next"});
  }

  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_.Path())) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  // How many steps (file calls and reads) a save makes, and how many of them are writes.
  struct Count {
    int steps = 0;
    int writes = 0;
  };
  Count CountSave(Start start) {
    MakeStart(start);
    Count count;
    {
      FileCallSteps steps([&count](int, const std::string& call) {
        if (call == "write" || call == "pwrite") ++count.writes;
        return 0;
      });
      EXPECT_TRUE(Save());
      count.steps = steps.Steps();
    }
    EXPECT_GT(count.writes, 0);
    return count;
  }

  // Through a sibling's own descriptor, without any lock: the file read whole, the sibling's
  // record put into it as an update puts it, and the bytes written back, the header summed.
  static void WriteThroughHandle(int fd, const std::string& text) {
    struct stat st {};
    ASSERT_EQ(::fstat(fd, &st), 0);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(st.st_size));
    ASSERT_EQ(::pread(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    std::vector<std::uint8_t> payload(kSiblingSize, 0);
    WriteFixedText(payload, 0, kSiblingSize, text);
    TaggedItem item{kSiblingTag1, kSiblingTag2, payload.data(), 1, static_cast<std::int32_t>(payload.size())};
    ASSERT_TRUE(ApplyTaggedItems(bytes, &item, 1));
    ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
  }

  void SiblingWritesUnlocked(const std::string& text) {
    const int fd = ::open(Path().c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    WriteThroughHandle(fd, text);
    ::close(fd);
  }

  ScratchFolder folder_;
  ScratchFolder logs_;
  FileState before_;
  SiblingThread* sibling_ = nullptr;
  FileEnvironment saved_;
};

TEST_P(TaggedSavesKeepSiblingsTest, APlainSaveUpdatesTheFileItself) {
  for (Start start : kStarts) {
    SCOPED_TRACE(StartName(start));
    MakeStart(start);
    EXPECT_TRUE(Save());
    ExpectKept({"new"});
  }
}

TEST_P(TaggedSavesKeepSiblingsTest, AFullDiskAtTheAppendLeavesTheOldFileAndTheNextSaveWritesIt) {
  for (std::int64_t room : {0, 7}) {
    SCOPED_TRACE("room for " + std::to_string(room) + " bytes");
    SaveUnderAFaultThenAgain(Start::kOlderSizes, {"old"}, [this, room] {
      FillingDisk disk(room);
      Save();
    });
  }
}

TEST_P(TaggedSavesKeepSiblingsTest, AWriteFailingAtAnyStepLeavesAFileThatReadsAndTheNextSaveWritesIt) {
  for (Start start : kStarts) {
    const Count count = CountSave(start);
    for (int failing = 1; failing <= count.writes; ++failing) {
      SCOPED_TRACE(std::string(StartName(start)) + ", write " + std::to_string(failing) + " of " +
                   std::to_string(count.writes) + " fails");
      SaveUnderAFaultThenAgain(start, {"old", "new"}, [this, failing] {
        int writes = 0;
        FileCallSteps steps([&](int, const std::string& call) {
          const bool write = call == "write" || call == "pwrite";
          return write && ++writes == failing ? EIO : 0;
        });
        Save();
      });
    }
  }
}

// The sibling adds a record of its own, so that it appends as the save may: a save that does not
// hold the lock from its read to its last write would write its records over the sibling's.
TEST_P(TaggedSavesKeepSiblingsTest, ASiblingsSaveAtAnyStepIsKept) {
  for (Start start : kStarts) {
    const Count count = CountSave(start);
    for (int at = 1; at <= count.steps; ++at) {
      const std::string text = "sibling-" + std::to_string(at);
      SCOPED_TRACE(std::string(StartName(start)) + ", the sibling saves at step " + std::to_string(at) + " of " +
                   std::to_string(count.steps));
      MakeStart(start);
      SiblingThread sibling([this, text] { return SiblingSaves(Path(), text, kSiblingNewTag2); });
      sibling_ = &sibling;
      {
        // Where the save holds the file only to read it, the sibling comes at the next step.
        FileCallSteps steps([&](int step, const std::string&) {
          const Held held = LockOf(Path());
          if (OpenForWriting(Path())) EXPECT_EQ(held, Held::kExclusive) << "the save holds the file for writing";
          if (step >= at && !sibling.Started() && held != Held::kShared) sibling.Start();
          return 0;
        });
        EXPECT_TRUE(Save());
      }
      if (!sibling.Started()) sibling.Start();
      EXPECT_TRUE(sibling.Finish()) << "the sibling saved";
      sibling_ = nullptr;
      ExpectKept({"new"});
      EXPECT_EQ(SiblingText(Path(), kSiblingNewTag2), text);
    }
  }
}

// A sibling that keeps to no lock writes its record in place and sums the file itself, at any
// step: the save's header sums what lies on disk, so neither the sibling's record nor the file is
// lost.
TEST_P(TaggedSavesKeepSiblingsTest, ASiblingWritingWithoutTheLockAtAnyStepIsKept) {
  for (Start start : kStarts) {
    const Count count = CountSave(start);
    for (int at = 1; at <= count.steps; ++at) {
      const std::string text = "lockless-" + std::to_string(at);
      SCOPED_TRACE(std::string(StartName(start)) + ", the sibling writes at step " + std::to_string(at));
      MakeStart(start);
      {
        FileCallSteps steps([&](int step, const std::string&) {
          if (step == at) SiblingWritesUnlocked(text);
          return 0;
        });
        EXPECT_TRUE(Save());
      }
      ExpectKept({"new"}, text);
    }
  }
}

TEST_P(TaggedSavesKeepSiblingsTest, ASiblingWritingThroughAHandleKeptOpenAcrossASaveIsKept) {
  for (Start start : kStarts) {
    SCOPED_TRACE(StartName(start));
    MakeStart(start);
    const int kept = ::open(Path().c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(kept, 0);
    EXPECT_TRUE(Save());
    WriteThroughHandle(kept, "kept-handle");
    ::close(kept);
    ExpectKept({"new"}, "kept-handle");
  }
}

TEST_P(TaggedSavesKeepSiblingsTest, AnotherOwnerAndAGroupWritableModeStay) {
  for (Start start : kStarts) {
    SCOPED_TRACE(StartName(start));
    MakeStart(start, 0664, kOtherOwner, kOtherGroup);
    EXPECT_TRUE(Save());
    ExpectKept({"new"});
  }
}

// Narrowed to its owner, molvey.cfg keeps its list, the rights it gives masked off with the mode.
TEST_P(TaggedSavesKeepSiblingsTest, AnAccessControlListStays) {
  for (Start start : kStarts) {
    SCOPED_TRACE(StartName(start));
    MakeStart(start);
    const std::string list = AccessListGivingAnotherUserRead();
    ASSERT_EQ(::setxattr(Path().c_str(), kAccessList, list.data(), list.size(), 0), 0);
    before_ = StateOf(Path());
    EXPECT_TRUE(Save());
    ExpectKept({"new"});
    if (Writer().ownerOnly) {
      EXPECT_EQ(AccessListOf(Path()).size(), list.size());
    } else {
      EXPECT_EQ(AccessListOf(Path()), list);
    }
  }
}

TEST_P(TaggedSavesKeepSiblingsTest, ASecondNameLinkedToTheFileStaysTheSameFile) {
  for (Start start : kStarts) {
    SCOPED_TRACE(StartName(start));
    MakeStart(start);
    const std::string second = folder_ / "second-name";
    ASSERT_EQ(::link(Path().c_str(), second.c_str()), 0);
    before_ = StateOf(Path());
    EXPECT_TRUE(Save());
    ExpectKept({"new"}, "sibling-old", {"second-name"});
    EXPECT_EQ(StateOf(second).inode, before_.inode);
  }
}

TEST_P(TaggedSavesKeepSiblingsTest, AFolderWhereFilesMayBeWrittenButNotMadeTakesTheSave) {
  for (Start start : kStarts) {
    SCOPED_TRACE(StartName(start));
    MakeStart(start);
    FolderMakingNoFiles folder;
    EXPECT_TRUE(Save());
    ExpectKept({"new"});
  }
}

// The real refusal: the file's owner, not root, in a folder that only root may make files in.
TEST_P(TaggedSavesKeepSiblingsTest, AnOwnerWhoMayNotMakeFilesInTheFolderSaves) {
  ASSERT_EQ(::geteuid(), 0u) << "the tests run as root, to be another user here";
  ASSERT_EQ(::chmod(folder_.Path().c_str(), 0755), 0);
  for (Start start : kStarts) {
    SCOPED_TRACE(StartName(start));
    MakeStart(start, 0644, kOtherOwner, kOtherGroup);
    EXPECT_TRUE(SaveAsTheOtherOwner()) << "the save went through";
    ExpectKept({"new"});
  }
}

// ---- a settings file that is not whole: kept aside, and one whole file in its place ----------

// How the file before the save is damaged.
struct Damage {
  const char* name;
  void (*damage)(std::vector<std::uint8_t>& bytes);
};

const Damage kDamages[] = {
    {"a byte changed", [](std::vector<std::uint8_t>& b) { b[b.size() - 1] ^= 0x5A; }},
    // The sums right, the last record's length 4: every reader stops at it.
    {"the record chain broken",
     [](std::vector<std::uint8_t>& b) {
       std::size_t last = kTaggedHeaderSize;
       for (std::size_t at = last; at + 4 <= b.size(); at += ReadU16(b, at + 2)) last = at;
       WriteU16(b, last + 2, 4);
       FixTaggedHeader(b);
     }},
};

class DamagedSettingsSaveTest : public TaggedSavesKeepSiblingsTest {
 protected:
  std::string Kept() const { return Path() + ".damaged"; }

  // The start, damaged; answers its bytes.
  std::vector<std::uint8_t> MakeDamaged(const Damage& damage, mode_t mode = 0664, uid_t owner = kOtherOwner,
                                        gid_t group = kOtherGroup) {
    MakeStart(Start::kSameSizes, mode, owner, group);
    std::vector<std::uint8_t> bytes = ReadBytes(Path());
    damage.damage(bytes);
    EXPECT_FALSE(IsWholeTaggedFile(bytes));
    const int fd = ::open(Path().c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
    EXPECT_EQ(SiblingText(Path()), std::nullopt) << "damaged: read as nothing";
    return bytes;
  }

  // One whole file of the writer's items alone, with the old file's owner and mode (narrowed for
  // molvey.cfg): the same file where it was written in place, else a new one.
  void ExpectWholeNewFile(bool samePlace) {
    EXPECT_TRUE(IsWholeTaggedFile(ReadBytes(Path())));
    EXPECT_EQ(Writer().read(folder_.Path()), "new");
    EXPECT_EQ(SiblingText(Path()), std::nullopt) << "the items alone: the sibling's record is in the kept copy";
    const FileState after = StateOf(Path());
    EXPECT_EQ(after.inode == before_.inode, samePlace);
    EXPECT_EQ(after.owner, before_.owner);
    EXPECT_EQ(after.group, before_.group);
    EXPECT_EQ(after.mode, Writer().ownerOnly ? before_.mode & 0700 : before_.mode);
  }

  // The copy holds the damaged bytes, with the file's owner and mode (narrowed for molvey.cfg).
  void ExpectKeptCopy(const std::vector<std::uint8_t>& damaged) {
    EXPECT_EQ(ReadBytes(Kept()), damaged);
    const FileState kept = StateOf(Kept());
    EXPECT_EQ(kept.owner, before_.owner);
    EXPECT_EQ(kept.mode, Writer().ownerOnly ? before_.mode & 0700 : before_.mode);
  }

  std::string Log() const { return logs_.Read("FileErrors.txt"); }
};

TEST_P(DamagedSettingsSaveTest, IsKeptAsideAndReplacedByANewFileOfItsOwnerAndMode) {
  for (const Damage& damage : kDamages) {
    SCOPED_TRACE(damage.name);
    const std::vector<std::uint8_t> damaged = MakeDamaged(damage);
    EXPECT_TRUE(Save());
    ExpectWholeNewFile(false);
    ExpectKeptCopy(damaged);
    EXPECT_EQ(Names(), (std::vector<std::string>{Writer().file, std::string(Writer().file) + ".damaged"}));
    EXPECT_TRUE(Save("next"));
    EXPECT_EQ(Writer().read(folder_.Path()), "next");
    EXPECT_FALSE(fs::exists(Kept() + ".2")) << "kept once: the new file is whole";
  }
}

// Replaced, the new file would not be what the old one is: it is written whole into the old one.
TEST_P(DamagedSettingsSaveTest, WithASecondNameIsWrittenWholeInPlace) {
  for (const Damage& damage : kDamages) {
    SCOPED_TRACE(damage.name);
    const std::vector<std::uint8_t> damaged = MakeDamaged(damage);
    const std::string second = folder_ / "second-name";
    ASSERT_EQ(::link(Path().c_str(), second.c_str()), 0);
    EXPECT_TRUE(Save());
    ExpectWholeNewFile(true);
    ExpectKeptCopy(damaged);
    EXPECT_EQ(ReadBytes(second), ReadBytes(Path()));
    fs::remove(second);
  }
}

TEST_P(DamagedSettingsSaveTest, WithAnAccessControlListIsWrittenWholeInPlace) {
  for (const Damage& damage : kDamages) {
    SCOPED_TRACE(damage.name);
    MakeDamaged(damage);
    const std::string list = AccessListGivingAnotherUserRead();
    ASSERT_EQ(::setxattr(Path().c_str(), kAccessList, list.data(), list.size(), 0), 0);
    before_ = StateOf(Path());
    const std::vector<std::uint8_t> damaged = ReadBytes(Path());
    EXPECT_TRUE(Save());
    ExpectWholeNewFile(true);
    EXPECT_EQ(ReadBytes(Kept()), damaged);
    EXPECT_EQ(AccessListOf(Path()).size(), list.size()) << "the list stays";
  }
}

TEST_P(DamagedSettingsSaveTest, WhoseOwnerCannotBeGivenToANewFileIsWrittenWholeInPlace) {
  for (const Damage& damage : kDamages) {
    SCOPED_TRACE(damage.name);
    const std::vector<std::uint8_t> damaged = MakeDamaged(damage);
    {
      FileCallSteps steps([](int, const std::string& call) { return call == "fchown" ? EPERM : 0; });
      EXPECT_TRUE(Save());
    }
    ExpectWholeNewFile(true);
    EXPECT_EQ(ReadBytes(Kept()), damaged);
    EXPECT_EQ(StateOf(Kept()).mode, Writer().ownerOnly ? before_.mode & 0700 : before_.mode);
  }
}

TEST_P(DamagedSettingsSaveTest, InAFolderThatMakesNoFilesIsWrittenWholeInPlaceWithoutACopy) {
  for (const Damage& damage : kDamages) {
    SCOPED_TRACE(damage.name);
    MakeDamaged(damage);
    {
      FolderMakingNoFiles folder;
      EXPECT_TRUE(Save());
    }
    ExpectWholeNewFile(true);
    EXPECT_EQ(Names(), std::vector<std::string>{Writer().file});
    EXPECT_NE(Log().find(Path() + ": the file was damaged; the folder takes no new files, so no copy of it could be "
                                  "kept; a whole new file was written into it\r\n"),
              std::string::npos)
        << Log();
  }
}

TEST_P(DamagedSettingsSaveTest, OfAnOwnerWhoMayNotMakeFilesInTheFolderIsWrittenWholeInPlace) {
  ASSERT_EQ(::chmod(folder_.Path().c_str(), 0755), 0);
  for (const Damage& damage : kDamages) {
    SCOPED_TRACE(damage.name);
    MakeDamaged(damage, 0644);
    EXPECT_TRUE(SaveAsTheOtherOwner()) << "the save went through";
    ExpectWholeNewFile(true);
    EXPECT_EQ(Names(), std::vector<std::string>{Writer().file});
  }
}

// The writers that keep a damaged file aside (the logon's path leaves one alone; the others
// update any file in place, as the suite's writer does).
INSTANTIATE_TEST_SUITE_P(SettingsWriters, DamagedSettingsSaveTest,
                         ::testing::Values(TaggedWriterNamed("SettingsRecord"), TaggedWriterNamed("DisplaySettings")),
                         TaggedWriterName);

INSTANTIATE_TEST_SUITE_P(Writers, TaggedSavesKeepSiblingsTest, ::testing::ValuesIn(kTaggedWriters), TaggedWriterName);

}  // namespace
}  // namespace korv
