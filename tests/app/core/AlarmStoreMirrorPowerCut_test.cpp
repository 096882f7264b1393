// The whole copy of the alarm store into the second data folder, with the power going at every
// moment of it (store/support/PowerCut.h), in every state a power cut may leave: what the disk
// keeps is the old copy (or none, when there was none) or the whole new one, never a part; once
// the copy is reported made, it is the new one.
#include "app/core/AlarmStoreMirror.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "store/files/WholeFile.h"
#include "store/support/ByteFiles.h"
#include "store/support/PowerCut.h"
#include "store/support/ScratchFolder.h"

namespace korv {
namespace {

using namespace test;
namespace fs = std::filesystem;

using FileBytes = std::optional<std::vector<std::uint8_t>>;  // none: no file

std::vector<std::uint8_t> Pattern(std::size_t size, std::uint8_t seed) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 7 + i / 251);
  return bytes;
}

struct WholeCopyCase {
  const char* name;
  std::optional<std::size_t> oldCopy;  // the copy's length before (none: no copy yet)
  std::size_t store;
};

void PrintTo(const WholeCopyCase& c, std::ostream* os) { *os << c.name; }

const WholeCopyCase kWholeCopyCases[] = {
    {"OverAnOlderCopy", 37 * 10, 37 * 12},
    {"WhereThereWasNoCopy", std::nullopt, 37 * 12},
    {"OverALongerCopy", 37 * 30, 37 * 3},
    {"OfAStoreOfSeveralPieces", 37 * 100, (5u << 20) / 2},  // the copy is written a megabyte at a time
};

class WholeCopyPowerCutTest : public ::testing::TestWithParam<WholeCopyCase> {
 protected:
  // Read as the program reads (a stream a byte at a time takes seconds for a store of megabytes).
  static FileBytes Held(const std::string& path) {
    WholeFile whole = ReadWholeFilePlain(path);
    return whole.failure == ReadFailure::kMissing ? std::nullopt : FileBytes(std::move(whole.bytes));
  }

  ScratchFolder scratch;
  std::string store = scratch / "data/alarmin.adt";
  std::string copy = scratch / "second/alarmin.adt";
  PowerCut cut{scratch / "side", {scratch / "data", scratch / "second"}};
};

TEST_P(WholeCopyPowerCutTest, LeavesTheOldCopyOrTheWholeNewOne) {
  const std::vector<std::uint8_t> stored = Pattern(GetParam().store, 1);
  const FileBytes old = GetParam().oldCopy ? FileBytes(Pattern(*GetParam().oldCopy, 99)) : std::nullopt;
  auto reset = [&] {
    fs::remove_all(scratch / "second");
    fs::create_directories(scratch / "data");
    fs::create_directories(scratch / "second");
    WriteBytes(store, stored);
    if (old) WriteBytes(copy, *old);
  };
  int oldSeen = 0;
  const std::uint64_t runs = CutAtEachCall(
      cut, reset, [this] { MirrorWholeAlarmStore(store, copy); },
      [&](const CutMoment& at, const PowerCutLoss& loss) {
        SCOPED_TRACE(::testing::PrintToString(at));
        ASSERT_TRUE(loss.Undone()) << loss;
        ASSERT_NE(at.end, ChildEnd::kOther);
        const FileBytes held = Held(copy);
        EXPECT_TRUE(held == old || held == stored);
        EXPECT_EQ(Held(store), stored);
        if (held == old) ++oldSeen;
        if (at.end == ChildEnd::kFinished) {
          EXPECT_EQ(held, stored) << "the copy reported made is lost with the power";
          EXPECT_FALSE(fs::exists(copy + ".new"));
        }
      });
  EXPECT_GT(oldSeen, 3) << "the power went too late to see the copy under way";
  EXPECT_LT(runs, 10000u);
}

INSTANTIATE_TEST_SUITE_P(Cases, WholeCopyPowerCutTest, ::testing::ValuesIn(kWholeCopyCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korv
