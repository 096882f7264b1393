// A tagged file saved whole: the bytes are those of the update-mode writer, a damaged file is
// kept beside it under a name of its own and replaced by the items alone, and a file that cannot
// be opened is left alone. What a kill or a power cut leaves is tested through the settings file
// (tests/store/settings/SettingsSavePowerCut_test.cpp).

#include "store/files/TaggedFileSave.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "store/support/ByteFiles.h"
#include "store/support/ScratchFolder.h"

namespace korv {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using test::ReadBytes;
using test::WriteBytes;

// Records {tag2, size, fill byte} with tag1 1, chained for a writer.
class Items {
 public:
  Items(std::initializer_list<std::tuple<int, std::size_t, int>> records) {
    for (const auto& [tag, size, fill] : records) buffers_.emplace_back(size, static_cast<std::uint8_t>(fill));
    items_.resize(buffers_.size());
    std::size_t i = 0;
    for (const auto& [tag, size, fill] : records) {
      items_[i] = {1, static_cast<std::uint8_t>(tag), buffers_[i].data(), 1, static_cast<std::int32_t>(size), 0,
                   i + 1 < buffers_.size() ? &items_[i + 1] : nullptr};
      ++i;
    }
  }
  TaggedItem* Chain() { return items_.data(); }

 private:
  std::vector<Bytes> buffers_;
  std::vector<TaggedItem> items_;
};

class TaggedFileSaveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = DefaultFileEnvironment();
    DefaultFileEnvironment().sleep = [](std::chrono::milliseconds) {};
    DefaultFileEnvironment().errorLogPath = log_;
  }
  void TearDown() override { DefaultFileEnvironment() = saved_; }

  // What the update-mode writer makes of the file as it is now (none there: of no file).
  Bytes AsTheUpdateWriterLeavesIt(Items& items) {
    const std::string copy = folder_ / "copy/file.cfg";
    fs::create_directories(folder_ / "copy");
    if (fs::exists(path_)) fs::copy_file(path_, copy, fs::copy_options::overwrite_existing);
    EXPECT_TRUE(WriteTaggedRecords(copy, items.Chain(), 1));
    return ReadBytes(copy);
  }

  std::vector<std::string> FolderNames() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_.Path())) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  test::ScratchFolder folder_;
  test::ScratchFolder logFolder_;
  std::string path_ = folder_ / "file.cfg";
  std::string log_ = logFolder_ / "FileErrors.txt";
  FileEnvironment saved_;
};

struct StartCase {
  const char* name;
  std::function<void(const std::string& path)> make;  // the file before the save
};

void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }

const StartCase kStartCases[] = {
    {"NoFile", [](const std::string&) {}},
    {"SameSizes", [](const std::string& path) {
       Items before{{1, 10, 0xA1}, {2, 3, 0xA2}, {3, 7, 0xA3}};
       WriteTaggedRecords(path, before.Chain(), 0);
     }},
    // A size that changed leaves a deleted record behind and goes to the end; a record of tags
    // the items do not name stays where it is, and so does a second one of the same tags.
    {"OtherSizesForeignAndTwiceStoredRecords", [](const std::string& path) {
       Items before{{1, 4, 0xB1}, {9, 5, 0xB9}, {2, 3, 0xB2}, {2, 3, 0xBB}, {3, 20, 0xB3}};
       WriteTaggedRecords(path, before.Chain(), 0);
     }},
};

class ValidStartTest : public TaggedFileSaveTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(ValidStartTest, SavesTheBytesOfAnUpdateReadableByItsOwnerAlone) {
  GetParam().make(path_);
  if (fs::exists(path_)) {
    ASSERT_EQ(chmod(path_.c_str(), 0644), 0);
  }
  Items items{{1, 10, 0xC1}, {2, 3, 0xC2}, {3, 7, 0xC3}};
  const Bytes expected = AsTheUpdateWriterLeavesIt(items);
  const TaggedSaveResult result = SaveTaggedFile(path_, items.Chain(), {0600, "file.cfg.damaged", true});
  EXPECT_TRUE(result.written);
  EXPECT_FALSE(result.damaged);
  EXPECT_EQ(result.keptAs, "");
  EXPECT_EQ(ReadBytes(path_), expected);
  struct stat st {};
  ASSERT_EQ(stat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(FolderNames(), std::vector<std::string>({"copy", "file.cfg"})) << "no temporary is left";
  EXPECT_FALSE(fs::exists(log_)) << "nothing to log";
}

INSTANTIATE_TEST_SUITE_P(Starts, ValidStartTest, ::testing::ValuesIn(kStartCases),
                         [](const ::testing::TestParamInfo<StartCase>& info) { return std::string(info.param.name); });

TEST_F(TaggedFileSaveTest, ADamagedFileIsKeptUnderAFreeNameAndReplacedByTheItemsAlone) {
  Items items{{1, 10, 0xC1}, {2, 3, 0xC2}};
  const Bytes fresh = AsTheUpdateWriterLeavesIt(items);  // of no file
  Items before{{1, 10, 0xA1}, {7, 30, 0xA7}, {2, 3, 0xA2}};
  for (const char* kept : {"file.cfg.damaged", "file.cfg.damaged.2", "file.cfg.damaged.3"}) {
    SCOPED_TRACE(kept);
    fs::remove(path_);
    ASSERT_TRUE(WriteTaggedRecords(path_, before.Chain(), 0));
    Bytes damaged = ReadBytes(path_);
    damaged[40] ^= 0x5A;
    WriteBytes(path_, damaged);
    const TaggedSaveResult result = SaveTaggedFile(path_, items.Chain(), {0600, "file.cfg.damaged", true});
    EXPECT_TRUE(result.written);
    EXPECT_TRUE(result.damaged);
    EXPECT_EQ(result.keptAs, folder_ / kept);
    EXPECT_EQ(ReadBytes(path_), fresh) << "one whole file: the damaged one does not grow";
    EXPECT_EQ(ReadBytes(folder_ / kept), damaged);
    struct stat st {};
    ASSERT_EQ(stat((folder_ / kept).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the copy holds what the file held";
  }
  std::ifstream in(log_);
  const std::string log((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(log.find(path_ + ": the file was damaged; it was kept as " + (folder_ / "file.cfg.damaged.3") +
                     " and a whole new file was written in its place\r\n"),
            std::string::npos)
      << log;
}

TEST_F(TaggedFileSaveTest, ADamagedFileWithoutAKeptNameIsLeftAlone) {
  WriteBytes(path_, Bytes{1, 2, 3});
  Items items{{1, 10, 0xC1}};
  const TaggedSaveResult result = SaveTaggedFile(path_, items.Chain(), {0600, ""});
  EXPECT_FALSE(result.written);
  EXPECT_TRUE(result.damaged);
  EXPECT_EQ(ReadBytes(path_), (Bytes{1, 2, 3}));
  EXPECT_EQ(FolderNames(), std::vector<std::string>({"file.cfg"}));
}

TEST_F(TaggedFileSaveTest, AFileHeldByAPeerIsLeftAloneAndNothingIsLeftBehind) {
  Items before{{1, 10, 0xA1}};
  ASSERT_TRUE(WriteTaggedRecords(path_, before.Chain(), 0));
  const Bytes held = ReadBytes(path_);
  const int fd = ::open(path_.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
  Items items{{1, 10, 0xC1}};
  EXPECT_FALSE(SaveTaggedFile(path_, items.Chain(), {0600, "file.cfg.damaged"}).written);
  ::close(fd);
  EXPECT_EQ(ReadBytes(path_), held);
  EXPECT_EQ(FolderNames(), std::vector<std::string>({"file.cfg"}));
}

// A save that a kill stopped leaves its temporary; the next save takes it away.
TEST_F(TaggedFileSaveTest, TheTemporaryOfAKilledSaveGoesWithTheNextSave) {
  WriteBytes(folder_ / ".korv-99999-1.tmp", Bytes(100, 7));
  Items items{{1, 10, 0xC1}};
  ASSERT_TRUE(SaveTaggedFile(path_, items.Chain(), {0600, ""}).written);
  EXPECT_EQ(FolderNames(), std::vector<std::string>({"file.cfg"}));
}

TEST_F(TaggedFileSaveTest, ItemsTheWriterRefusesWriteNothing) {
  Items before{{1, 10, 0xA1}};
  ASSERT_TRUE(WriteTaggedRecords(path_, before.Chain(), 0));
  const Bytes held = ReadBytes(path_);
  Bytes empty;
  TaggedItem nothing{1, 1, empty.data(), 1, 0};
  EXPECT_FALSE(SaveTaggedFile(path_, &nothing, {0600, ""}).written);
  EXPECT_EQ(ReadBytes(path_), held);
  EXPECT_EQ(FolderNames(), std::vector<std::string>({"file.cfg"}));
}

}  // namespace
}  // namespace korv
