// The take-over of an ended instance's file, with the power going at every moment of it
// (store/support/PowerCut.h), in every state a power cut may leave: a taker that forces what it
// kept before it answers (as the take-over asks) never loses the bytes, which are in the ended
// file or in the taker's own; once the take-over is done, the ended file stays gone.
#include "app/core/InstanceFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "store/files/ForceToDisk.h"
#include "store/files/SafeStdioFile.h"
#include "store/support/ByteFiles.h"
#include "store/support/PowerCut.h"
#include "store/support/ScratchFolder.h"

namespace korv {
namespace {

using namespace test;
namespace fs = std::filesystem;

const std::vector<std::uint8_t> kNotes = {'n', 'o', 't', 'e', 's', ' ', 'o', 'f', ' ', '2'};

// The bytes of path start with the notes.
bool HoldsTheNotes(const std::string& path) {
  const std::vector<std::uint8_t> bytes = ReadBytes(path);
  return bytes.size() >= kNotes.size() && std::equal(kNotes.begin(), kNotes.end(), bytes.begin());
}

TEST(InstanceFilePowerCut, ATakerThatForcesWhatItKeptNeverLosesTheEndedFilesBytes) {
  ScratchFolder scratch;
  const std::string folder = scratch / "work";
  const std::string ended = folder + "/notes-2.jnl";
  const std::string own = folder + "/notes-1.jnl";
  PowerCut cut(scratch / "side", {folder});
  auto reset = [&] {
    fs::remove_all(folder);
    fs::create_directories(folder);
    WriteBytes(ended, kNotes);
  };
  auto takeOver = [&] {
    CInstanceFile mine(folder, "notes", ".jnl", nullptr);
    mine.TakeOverEnded(
        [&mine](const std::string&, ConstBytes bytes) {
          return FileCalls().pwrite(mine.Fd(), bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size()) &&
                 ForceFileData(mine.Fd());
        },
        [&mine](const std::string&) { FileCalls().ftruncate(mine.Fd(), 0); });
  };
  CutAtEachCall(cut, reset, takeOver, [&](const CutMoment& at, const PowerCutLoss& loss) {
    SCOPED_TRACE(::testing::PrintToString(at));
    ASSERT_TRUE(loss.Undone()) << loss;
    ASSERT_NE(at.end, ChildEnd::kOther);
    EXPECT_TRUE(HoldsTheNotes(ended) || HoldsTheNotes(own));
    if (at.end == ChildEnd::kFinished) {
      EXPECT_FALSE(fs::exists(ended)) << "the ended file comes back after the take-over";
      EXPECT_TRUE(HoldsTheNotes(own));
    }
  });
}

}  // namespace
}  // namespace korv
