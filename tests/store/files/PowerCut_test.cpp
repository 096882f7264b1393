// The power cut layer of the tests (store/support/PowerCut.h) against its models: a child process
// changes files through the file environment, its power goes, and what is left is what it forced
// (every unforced change lost), or that with every name kept and the unforced data lost, or that
// with one file's unforced writes kept; each state made from the disk as the child left it.
#include "store/support/PowerCut.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "store/files/FolderUtils.h"
#include "store/files/ForceToDisk.h"
#include "store/files/SafeStdioFile.h"
#include "store/support/ScratchFolder.h"

namespace korv {
namespace {

using test::ChildEnd;
using test::PowerCut;
using test::ScratchFolder;
namespace fs = std::filesystem;

// modeNoTruncate makes a later Put overwrite in place instead of emptying the file. For example,
// "BB" written at 0 over "AAAA" leaves "BBAA", as one of the kept-file cases expects.
constexpr unsigned kReadWrite =
    FileMode::modeReadWrite | FileMode::modeCreate | FileMode::modeNoTruncate | FileMode::shareDenyNone | FileMode::typeBinary;

// Tells Put and Cut whether to force the file's data after the change.
enum class Force { kNo, kYes };

// bytes at offset at of the file (made when missing), forced to disk or not.
void Put(const std::string& path, const std::string& bytes, Force force = Force::kNo, std::int64_t at = 0) {
  CSafeStdioFile file;
  // Put gives up silently if the open, seek or write fails; a case then shows the failure through
  // what is left on disk.
  if (!file.Open(path, kReadWrite) || file.Seek(at, SEEK_SET) != at || !file.Write(bytes.data(), bytes.size())) return;
  // The force's result is ignored; only the state left after the cut is checked.
  if (force == Force::kYes) file.ForceToDisk();
}

// SetLength either shortens or lengthens the file, so the same helper also serves the growth case.
void Cut(const std::string& path, std::int64_t length, Force force = Force::kNo) {
  CSafeStdioFile file;
  if (!file.Open(path, kReadWrite) || !file.SetLength(length)) return;
  if (force == Force::kYes) file.ForceToDisk();
}

// The rename goes through FileCalls(), the file environment that the child's changes go through,
// and its result is ignored.
void Move(const std::string& from, const std::string& to) { FileCalls().rename(from.c_str(), to.c_str()); }

// A folder made and nothing forced for it (MakeFolderPath forces its folder's name).
void MakeFolder(const std::string& path) { FileCalls().mkdir(path.c_str(), 0755); }

using Files = std::vector<std::pair<std::string, std::optional<std::string>>>;  // name: bytes, or none

// One power cut under the model where every unforced change is lost: the files before, the child's
// work, and the files after the cut.
struct LayerCase {
  const char* name;
  Files before;  // on disk when the child begins
  std::function<void(const std::string& root)> work;
  // Each listed name must hold exactly these bytes, or be absent when the entry is kGone.
  Files after;  // after the power cut
};

void PrintTo(const LayerCase& c, std::ostream* os) { *os << c.name; }

// An empty optional, standing for "no such name" in a case's expected files.
const std::optional<std::string> kGone;

const LayerCase kLayerCases[] = {
    {"AWriteNotForcedIsLost", {{"a", "old"}}, [](const std::string& r) { Put(r + "/a", "new!"); }, {{"a", "old"}}},
    {"AForcedWriteIsKept", {{"a", "old"}}, [](const std::string& r) { Put(r + "/a", "newer", Force::kYes); },
     {{"a", "newer"}}},
    {"AWriteAfterTheForceIsLost", {{"a", "old"}},
     [](const std::string& r) {
       // The first write is forced; the two writes after it, "BB" at 0 and "CCCCCC" at 2, are not,
       // so both are lost and "AAAA" stays.
       Put(r + "/a", "AAAA", Force::kYes);
       Put(r + "/a", "BB");
       Put(r + "/a", "CCCCCC", Force::kNo, 2);
     },
     {{"a", "AAAA"}}},
    {"ACutNotForcedIsLost", {{"a", "abcdef"}}, [](const std::string& r) { Cut(r + "/a", 2); }, {{"a", "abcdef"}}},
    {"AForcedCutIsKept", {{"a", "abcdef"}}, [](const std::string& r) { Cut(r + "/a", 2, Force::kYes); }, {{"a", "ab"}}},
    {"AGrowthNotForcedIsLost", {{"a", "ab"}}, [](const std::string& r) { Cut(r + "/a", 9); }, {{"a", "ab"}}},
    {"ANewFileNotForcedIsGone", {}, [](const std::string& r) { Put(r + "/b", "x"); }, {{"b", kGone}}},
    {"ANewFileForcedItselfButNotInItsFolderIsGone", {}, [](const std::string& r) { Put(r + "/b", "x", Force::kYes); },
     {{"b", kGone}}},
    {"ANewFileWhoseFolderAloneWasForcedIsEmpty", {},
     [](const std::string& r) {
       Put(r + "/b", "x");
       // Only the folder is forced: the new name survives, but the unforced data does not, so the
       // file is empty.
       ForceFolder(r);
     },
     {{"b", ""}}},
    {"ARenameNotForcedIsLost", {{"a", "1"}}, [](const std::string& r) { Move(r + "/a", r + "/c"); },
     {{"a", "1"}, {"c", kGone}}},
    {"ARenameOverAFileNotForcedBringsBothBack", {{"a", "1"}, {"c", "2"}},
     [](const std::string& r) { Move(r + "/a", r + "/c"); }, {{"a", "1"}, {"c", "2"}}},
    {"ARenameWhoseFolderWasForcedIsKept", {{"a", "1"}, {"c", "2"}},
     [](const std::string& r) {
       Move(r + "/a", r + "/c");
       // Forcing the folder keeps the rename, so "1" replaces the old "2" under c and a is gone.
       ForceFolder(r);
     },
     {{"a", kGone}, {"c", "1"}}},
    {"AFileForcedAfterALostRenameHasItsDataUnderItsOldName", {{"a", "1"}},
     [](const std::string& r) {
       Move(r + "/a", r + "/c");
       // The rename is lost, but the data forced through the renamed file belongs to the same
       // file, so "22" turns up under the old name a.
       Put(r + "/c", "22", Force::kYes);
     },
     {{"a", "22"}, {"c", kGone}}},
    {"ARemovalNotForcedIsLost", {{"a", "1"}}, [](const std::string& r) { FileCalls().unlink((r + "/a").c_str()); },
     {{"a", "1"}}},
    {"ARemovedFileLosesItsLastWrites", {{"a", "1"}},
     [](const std::string& r) {
       Put(r + "/a", "2");
       // Neither the write nor the removal is forced, so both are lost and a is back with "1".
       FileCalls().unlink((r + "/a").c_str());
     },
     {{"a", "1"}}},
    {"AForcedRemovalIsKept", {{"a", "1"}},
     [](const std::string& r) {
       FileCalls().unlink((r + "/a").c_str());
       // Forcing the folder of the removed name keeps the removal.
       ForceFolderOf(r + "/a");
     },
     {{"a", kGone}}},
    {"ALinkNotForcedIsLost", {{"a", "1"}},
     [](const std::string& r) { FileCalls().link((r + "/a").c_str(), (r + "/d").c_str()); },
     {{"a", "1"}, {"d", kGone}}},
    {"ANewFolderNotForcedIsGoneWithAllInIt", {},
     [](const std::string& r) {
       // The new folder's own name is never forced in its parent, so sub goes and f goes with it,
       // even though f's data and name in sub were forced.
       std::string sub = r + "/sub";
       MakeFolder(sub);
       Put(sub + "/f", "x", Force::kYes);
       ForceFolder(sub);
     },
     {{"sub/f", kGone}, {"sub", kGone}}},
    {"ANewFolderForcedItselfButNotInItsParentIsGone", {},
     [](const std::string& r) {
       // Same as above, with f's data unforced as well: sub is still gone because its parent was
       // never forced.
       std::string sub = r + "/sub";
       MakeFolder(sub);
       Put(sub + "/f", "x");
       ForceFolder(sub);
     },
     {{"sub", kGone}}},
    {"AFolderForcedInItsParentKeepsAFileForcedInIt", {},
     [](const std::string& r) {
       std::string sub = r + "/sub";
       MakeFolder(sub);
       // Here the parent is forced right after the folder is made, so sub's name survives the cut.
       ForceFolder(r);
       Put(sub + "/f", "x", Force::kYes);
       // This force of sub names f in it; without it, as in the next case, f is lost.
       ForceFolder(sub);
     },
     {{"sub/f", "x"}}},
    {"AFolderForcedInItsParentLosesAFileItsOwnForceDidNotName", {},
     [](const std::string& r) {
       std::string sub = r + "/sub";
       MakeFolder(sub);
       ForceFolder(r);
       // f's data is forced but its name in sub is not, so sub is left as an empty folder. Held
       // reports "(folder)" for a folder.
       Put(sub + "/f", "x", Force::kYes);
     },
     {{"sub", "(folder)"}, {"sub/f", kGone}}},
    {"AWholeCopyRenamedWithoutItsFolderForcedLeavesTheOldCopy", {{"copy", "old copy"}},
     [](const std::string& r) {
       Put(r + "/copy.new", "new copy", Force::kYes);
       // The new copy's data is forced but the folder is not. Both the rename and the making of
       // copy.new are lost, so the old copy stays.
       Move(r + "/copy.new", r + "/copy");
     },
     {{"copy", "old copy"}, {"copy.new", kGone}}},  // its making lost with the rename
    {"AWholeCopyNotForcedBeforeItsRenameLeavesAnEmptyCopy", {{"copy", "old copy"}},
     [](const std::string& r) {
       Put(r + "/copy.new", "new copy");
       Move(r + "/copy.new", r + "/copy");
       // The rename is forced through the folder but the new data never was, so copy is left
       // empty.
       ForceFolder(r);
     },
     {{"copy", ""}, {"copy.new", kGone}}},
    {"AWholeCopyForcedAndRenamedWithItsFolderForcedIsTheNewCopy", {{"copy", "old copy"}},
     [](const std::string& r) {
       Put(r + "/copy.new", "new copy", Force::kYes);
       Move(r + "/copy.new", r + "/copy");
       // Data forced, then the rename forced through the folder: the only order that leaves the
       // new copy.
       ForceFolder(r);
     },
     {{"copy", "new copy"}, {"copy.new", kGone}}},
};

// A folder under test, t, and the cut's side folder beside it.
class PowerCutFolderTest : public ::testing::Test {
 protected:
  // Any sleep through the default environment returns at once, so waits in the code under test
  // cost no time.
  void SetUp() override {
    DefaultFileEnvironment().sleep = [](std::chrono::milliseconds) {};
    fs::create_directories(root);
  }

  // The file's bytes, or none when it is not there.
  std::optional<std::string> Held(const std::string& name) const {
    // fs::exists is checked first, so a missing name gives nullopt rather than a failed read.
    if (!fs::exists(root + "/" + name)) return std::nullopt;
    if (fs::is_directory(root + "/" + name)) return "(folder)";
    return scratch.Read("t/" + name);
  }

  // scratch is declared first: root and cut are built from it, and members are set up in
  // declaration order.
  ScratchFolder scratch;
  std::string root = scratch / "t";
  // The side folder lies outside t, the one folder under test.
  PowerCut cut{scratch / "side", {scratch / "t"}};
};

class PowerCutLayerTest : public PowerCutFolderTest, public ::testing::WithParamInterface<LayerCase> {};

TEST_P(PowerCutLayerTest, LeavesWhatWasForced) {
  // Every before entry carries bytes; kGone is used only in the after lists.
  for (const auto& [name, bytes] : GetParam().before) scratch.Write("t/" + name, *bytes);
  ASSERT_EQ(RunWithPowerCut(cut, [this] { GetParam().work(root); }), ChildEnd::kFinished);
  // The loss must be fully undone, and no stash may be left in the side folder afterwards.
  const test::PowerCutLoss loss = cut.LoseUnforced();
  EXPECT_TRUE(loss.Undone()) << loss;
  for (const auto& [name, bytes] : GetParam().after) EXPECT_EQ(Held(name), bytes) << name;
  EXPECT_FALSE(fs::exists(scratch / "side/stash"));
}

INSTANTIATE_TEST_SUITE_P(Cases, PowerCutLayerTest, ::testing::ValuesIn(kLayerCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the other states a power cut may leave ---------------------------------------------------------

using test::PowerCutModel;
using test::PowerCutState;

// A power cut state other than all-lost: the model it follows and, for kOneFileKept, which file
// keeps its writes.
struct StateCase {
  const char* name;
  Files before;
  std::function<void(const std::string& root)> work;
  PowerCutModel model;
  // For the other models this is empty and is not compared.
  const char* keptFile;  // kOneFileKept: the file's name as the child left it
  Files after;
};

void PrintTo(const StateCase& c, std::ostream* os) { *os << c.name; }

const StateCase kStateCases[] = {
    {"ANewFileKeepsItsNameAndLosesItsData", {}, [](const std::string& r) { Put(r + "/b", "x"); },
     PowerCutModel::kNamesKept, "", {{"b", ""}}},
    {"ANewFileLinkedToItsNameBeforeItsDataWasForcedIsEmptyThere", {},
     [](const std::string& r) {
       Put(r + "/t", "text");
       FileCalls().link((r + "/t").c_str(), (r + "/f").c_str());
       // Names are kept but data is not: f keeps the link while the unforced "text" is lost, so f
       // is empty and t stays removed.
       FileCalls().unlink((r + "/t").c_str());
     },
     PowerCutModel::kNamesKept, "", {{"f", ""}, {"t", kGone}}},
    {"ANewFileForcedBeforeItsLinkKeepsItsData", {},
     [](const std::string& r) {
       // The text is forced before the link, so f keeps it.
       Put(r + "/t", "text", Force::kYes);
       FileCalls().link((r + "/t").c_str(), (r + "/f").c_str());
       FileCalls().unlink((r + "/t").c_str());
     },
     PowerCutModel::kNamesKept, "", {{"f", "text"}, {"t", kGone}}},
    {"ARenameIsKeptWithTheDataForcedBeforeIt", {{"a", "1"}},
     [](const std::string& r) {
       Put(r + "/a", "22");
       // The kept rename carries the data as last forced, so c holds "1", not the unforced "22".
       Move(r + "/a", r + "/c");
     },
     PowerCutModel::kNamesKept, "", {{"a", kGone}, {"c", "1"}}},
    {"ARemovalIsKept", {{"a", "1"}}, [](const std::string& r) { FileCalls().unlink((r + "/a").c_str()); },
     PowerCutModel::kNamesKept, "", {{"a", kGone}}},
    {"ANewFolderIsKeptWithItsFiles", {},
     [](const std::string& r) {
       MakeFolder(r + "/sub");
       Put(r + "/sub/f", "x", Force::kYes);
     },
     PowerCutModel::kNamesKept, "", {{"sub/f", "x"}}},
    {"ANewFileLinkedAndItsTemporaryRemovedAreUndoneBesideAKeptFile", {{"c", "2"}},
     [](const std::string& r) {
       Put(r + "/c", "CC");
       Put(r + "/t", "text");
       FileCalls().link((r + "/t").c_str(), (r + "/f").c_str());
       // Only c keeps its unforced writes; the link to f and the removal of t are undone, so
       // neither name is left.
       FileCalls().unlink((r + "/t").c_str());
     },
     PowerCutModel::kOneFileKept, "c", {{"c", "CC"}, {"f", kGone}, {"t", kGone}}},
    {"TheKeptFilesWritesStayAndEveryOtherFilesGo", {{"a", "1"}, {"c", "2"}},
     [](const std::string& r) {
       Put(r + "/a", "AA");
       // a is kept, so "AA" stays, while c's unforced "CC" goes and c holds "2" again.
       Put(r + "/c", "CC");
     },
     PowerCutModel::kOneFileKept, "a", {{"a", "AA"}, {"c", "2"}}},
    {"TheKeptFilesCutStays", {{"a", "abcdef"}, {"c", "2"}},
     [](const std::string& r) {
       Cut(r + "/a", 2);
       // Here c is the kept file: its write stays, and a's unforced cut is undone.
       Put(r + "/c", "CC");
     },
     PowerCutModel::kOneFileKept, "c", {{"a", "abcdef"}, {"c", "CC"}}},
    {"TheKeptFileHasItsWritesAfterItsLastForceToo", {{"a", "1"}},
     [](const std::string& r) {
       Put(r + "/a", "AAAA", Force::kYes);
       // Both writes stay on the kept file; "BB" over "AAAA" without truncation gives "BBAA".
       Put(r + "/a", "BB");
     },
     PowerCutModel::kOneFileKept, "a", {{"a", "BBAA"}}},
    {"AnOldNameStaysWhileTheKeptFileHasItsWritesUnderIt", {{"a", "1"}},
     [](const std::string& r) {
       Put(r + "/a", "22");
       // The kept file is named c as the child left it, but the rename is lost, so its "22" shows
       // under a.
       Move(r + "/a", r + "/c");
     },
     PowerCutModel::kOneFileKept, "c", {{"a", "22"}, {"c", kGone}}},
};

class PowerCutStateTest : public PowerCutFolderTest, public ::testing::WithParamInterface<StateCase> {};

// Every state of the cut is made, each from the disk as the child left it, the parent changing the
// folder after each as a restart does; the case's state leaves what it says.
TEST_P(PowerCutStateTest, LeavesWhatTheStateKeeps) {
  const StateCase& c = GetParam();
  for (const auto& [name, bytes] : c.before) scratch.Write("t/" + name, *bytes);
  ASSERT_EQ(RunWithPowerCut(cut, [&c, this] { c.work(root); }), ChildEnd::kFinished);
  int found = 0;
  // Each state is made from the disk as the child left it; a failed undo shows up through the loss
  // report.
  for (const PowerCutState& state : cut.States(test::kEveryPowerCutModel)) {
    SCOPED_TRACE(::testing::PrintToString(state));
    const test::PowerCutLoss loss = cut.LoseUnforced(state);
    EXPECT_TRUE(loss.Undone()) << loss;
    // Exactly one state must match the case's model and, for kOneFileKept, its kept file name.
    if (state.model == c.model && (c.model != PowerCutModel::kOneFileKept || state.keptName == c.keptFile)) {
      ++found;
      for (const auto& [name, bytes] : c.after) EXPECT_EQ(Held(name), bytes) << name;
    }
    // The folder is changed after each state, as a restart would change it, so the next state must
    // not depend on the one before.
    scratch.Write("t/a", "as a restart writes it");
    fs::remove_all(root + "/sub");
  }
  // Forget drops the cut's records once every state has been tried, and the stash must be gone
  // afterwards.
  cut.Forget();
  EXPECT_EQ(found, 1) << "the case's state is one of the cut's";
  EXPECT_FALSE(fs::exists(scratch / "side/stash"));
}

INSTANTIATE_TEST_SUITE_P(Cases, PowerCutStateTest, ::testing::ValuesIn(kStateCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The states of a cut: all lost, the names kept when a name was lost, and each file whose writes
// were lost kept in turn; not a file that is gone with its lost name, whose writes show nowhere.
TEST_F(PowerCutFolderTest, TheStatesOfACutAreThoseThatLeaveSomethingOfTheirOwn) {
  scratch.Write("t/a", "1");
  scratch.Write("t/c", "2");
  ASSERT_EQ(RunWithPowerCut(cut,
                            [this] {
                              Put(root + "/a", "AA");
                              // c is forced, so none of its writes are lost and it offers no
                              // kept-file state of its own.
                              Put(root + "/c", "CC", Force::kYes);
                              // The name "new" is lost under the all-lost model, which is what
                              // brings in the names-kept state. A file that is gone with its lost
                              // name offers no kept-file state, so a alone gives the third.
                              Put(root + "/new", "x");
                            }),
            ChildEnd::kFinished);
  std::vector<std::string> states;
  for (const PowerCutState& state : cut.States(test::kEveryPowerCutModel)) states.push_back(::testing::PrintToString(state));
  cut.Forget();
  EXPECT_EQ(states, (std::vector<std::string>{"every unforced change lost", "the unforced names kept, the unforced data lost",
                                              "the unforced writes of a kept, all else lost"}));
}

// The power goes before a numbered call: a file made, written, forced itself, then its folder.
struct CutBeforeCase {
  const char* name;
  // The number of the file-environment call that the power goes before, counted from 1.
  std::uint64_t cutBefore;
  ChildEnd end;
  std::optional<std::string> file;
};

void PrintTo(const CutBeforeCase& c, std::ostream* os) { *os << c.name; }

class PowerCutBeforeACallTest : public ::testing::TestWithParam<CutBeforeCase> {
 protected:
  ScratchFolder scratch;
  std::string root = scratch / "t";
  PowerCut cut{scratch / "side", {scratch / "t"}};
};

// The calls are numbered in order: open, write, force of the data, force of the folder. Any cut
// before the folder force leaves no f, since f's name was never forced. Only 5, past the last
// call, lets the child finish with "x".
const CutBeforeCase kCutBeforeCases[] = {
    {"BeforeTheMaking", 1, ChildEnd::kCut, std::nullopt},
    {"BeforeTheWrite", 2, ChildEnd::kCut, std::nullopt},
    {"BeforeTheFileIsForced", 3, ChildEnd::kCut, std::nullopt},
    {"BeforeTheFolderIsForced", 4, ChildEnd::kCut, std::nullopt},
    {"AfterTheEnd", 5, ChildEnd::kFinished, "x"},
};

// A file made, written, forced itself, then its folder.
void MakeWriteAndForce(const std::string& path) {
  // O_EXCL makes the open fail if f already exists. A failed open gives -1, so the write fails too
  // and no force is made.
  const int fd = FileCalls().open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
  if (FileCalls().write(fd, "x", 1) == 1) ForceFileData(fd);
  ::close(fd);
  // Forcing the folder is what puts f's name on disk; only after it can f survive a cut.
  ForceFolderOf(path);
}

TEST_P(PowerCutBeforeACallTest, KeepsTheCallsBeforeIt) {
  fs::create_directories(root);
  const std::string path = root + "/f";
  const ChildEnd end = RunWithPowerCut(cut, [&path] { MakeWriteAndForce(path); }, GetParam().cutBefore);
  EXPECT_EQ(end, GetParam().end);
  const test::PowerCutLoss loss = cut.LoseUnforced();
  EXPECT_TRUE(loss.Undone()) << loss;
  // A missing file gives nullopt; otherwise its bytes are compared with the table.
  EXPECT_EQ(fs::exists(path) ? std::optional<std::string>(scratch.Read("t/f")) : std::nullopt, GetParam().file);
}

INSTANTIATE_TEST_SUITE_P(Cases, PowerCutBeforeACallTest, ::testing::ValuesIn(kCutBeforeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Every moment of one run, made again from its notes, is what a child cut there leaves (the table
// above), each made from the disk as the run left it.
TEST(PowerCutLayer, EveryMomentOfOneRunIsWhatAChildCutThereLeaves) {
  ScratchFolder scratch;
  const std::string path = scratch / "t/f";
  PowerCut cut(scratch / "side", {scratch / "t"});
  std::vector<std::string> seen;
  // The setup runs before each moment and the work runs once per moment. The check gets the moment
  // and the loss, under the all-lost model only.
  const std::uint64_t calls = test::CutAtEachCall(
      cut, [&] { fs::create_directories(scratch / "t"); }, [&path] { MakeWriteAndForce(path); },
      [&](const test::CutMoment& at, const test::PowerCutLoss& loss) {
        EXPECT_TRUE(loss.Undone()) << loss;
        // Moments are numbered like cutBefore, from 1, so moment n checks row n − 1 of the table
        // above.
        const CutBeforeCase& c = kCutBeforeCases[at.cutBefore - 1];
        EXPECT_EQ(at.end, c.end) << c.name;
        EXPECT_EQ(fs::exists(path) ? std::optional<std::string>(scratch.Read("t/f")) : std::nullopt, c.file) << c.name;
        seen.push_back(c.name);
      },
      {test::PowerCutModel::kAllLost});
  // The run makes four calls, and the table has one row for each moment: the four cuts plus the
  // end.
  EXPECT_EQ(calls, 4u);
  EXPECT_EQ(seen.size(), std::size(kCutBeforeCases));
}

// Killed before each call (the disk keeps all), the moment holds what the calls before made.
TEST(PowerCutLayer, AKillBeforeACallKeepsAllThatCameBefore) {
  ScratchFolder scratch;
  const std::string path = scratch / "t/f";
  PowerCut cut(scratch / "side", {scratch / "t"});
  // With a kill the disk keeps every call made: nothing before the open, an empty f before the
  // write, then "x" from the write onward.
  const std::optional<std::string> kept[] = {std::nullopt, "", "x", "x", "x"};
  test::CutAtEachCall(
      cut, [&] { fs::create_directories(scratch / "t"); }, [&path] { MakeWriteAndForce(path); },
      [&](const test::CutMoment& at, const test::PowerCutLoss& loss) {
        EXPECT_TRUE(loss.Undone()) << loss;
        EXPECT_EQ(fs::exists(path) ? std::optional<std::string>(scratch.Read("t/f")) : std::nullopt,
                  kept[at.cutBefore - 1])
            << at;
      },
      {test::PowerCutModel::kAllLost}, test::CutKind::kKill);
}

// Names outside the folders under test are left alone, whatever the child did to them.
TEST(PowerCutLayer, LeavesNamesOutsideTheFoldersUnderTestAlone) {
  ScratchFolder scratch;
  fs::create_directories(scratch / "t");
  PowerCut cut(scratch / "side", {scratch / "t"});
  // Put writes to a file in scratch but outside t, the only folder under test.
  ASSERT_EQ(RunWithPowerCut(cut, [&scratch] { Put(scratch / "outside", "x"); }), ChildEnd::kFinished);
  EXPECT_TRUE(cut.LoseUnforced().Undone());
  // The unforced write outside t stays, whatever the cut undid inside it.
  EXPECT_EQ(scratch.Read("outside"), "x");
}

}  // namespace
}  // namespace korv
