// A save of the settings with the power going, or the program killed, at every moment of it
// (store/support/PowerCut.h), in every state a power cut may leave. A file that was not there
// appears whole or not at all. A damaged old file is kept aside before the new one takes its
// place, so that it is never lost before the new one is whole on disk: molvey.cfg is the old file
// or the whole new one. A whole file is updated in place, as the suite's programs update it (its
// siblings' handles stay on it): it is the old file, the new one, or an update part done, whose
// every record is the old or the new one and whose header is still the old one's; the next start
// reads every setting of it, old or new, and tells it damaged, and the next save keeps it aside
// and writes the whole new file. A save that a kill stopped is done whole by the next one, which
// leaves no temporary behind.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "store/files/LinkedNewFile.h"
#include "store/files/TaggedFileUpdate.h"
#include "store/settings/AppSettings.h"
#include "store/support/PowerCut.h"
#include "store/support/ScratchFolder.h"
#include "store/support/SettingsTestWorld.h"

namespace korv {
namespace {

using namespace test;
namespace fs = std::filesystem;

using FileText = std::optional<std::string>;  // none: no file

enum class Before { kNoFile, kValid, kDamaged };

struct SaveCase {
  const char* name;
  Before before;
};

void PrintTo(const SaveCase& c, std::ostream* os) { *os << c.name; }

const SaveCase kSaveCases[] = {
    {"WhereThereWasNoFile", Before::kNoFile},
    {"OverAValidFile", Before::kValid},
    {"OverADamagedFile", Before::kDamaged},
};

class SettingsSavePowerCutTest : public ::testing::TestWithParam<SaveCase> {
 protected:
  void SetUp() override {
    savedFiles_ = DefaultFileEnvironment();
    DefaultFileEnvironment().errorLogPath = scratch / "FileErrors.txt";  // outside the folder under test
    fs::create_directories(folder);
    if (GetParam().before != Before::kNoFile) {
      CAppSettings writer(PinnedSettingsEnvironment(folder));
      writer.SetDefaultSettings();
      SetPortTableEntry(writer.GetRecord(), 0, {1, 8, 9});
      ASSERT_TRUE(writer.SaveSettings());
      oldHost = SettingText(writer.GetRecord(), SettingsField::smtpHost);
      ASSERT_NE(oldHost, "mail.example.org");
      std::string bytes = Held("molvey.cfg").value();
      if (GetParam().before == Before::kDamaged) DamageBytes(bytes, kDamageFrom, kDamageTo);
      old = bytes;
    }
    Reset();
    edit.SetDefaultSettings();
    SetSettingText(edit.GetRecord(), SettingsField::smtpHost, "mail.example.org");
    // The new file, from a save that nothing stops.
    ASSERT_TRUE(edit.SaveSettings());
    saved = Held("molvey.cfg").value();
    Reset();
  }
  void TearDown() override { DefaultFileEnvironment() = savedFiles_; }

  FileText Held(const std::string& name) const {
    if (!fs::exists(folder + "/" + name)) return std::nullopt;
    std::ifstream in(folder + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  void Reset() {
    fs::remove_all(folder);
    fs::create_directories(folder);
    if (old) {
      std::ofstream(folder + "/molvey.cfg", std::ios::binary) << *old;
      fs::permissions(folder + "/molvey.cfg", fs::perms::owner_read | fs::perms::owner_write);
    }
  }

  // The folder's names but the temporaries of a save the power stopped (the next save takes them).
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
      const std::string name = entry.path().filename();
      if (!IsLinkedNewFileTemporary(name)) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // An update in place part done: each byte of the records the old file's or the new one's, the
  // header (written last) still the old one's.
  bool TornUpdate(const FileText& held) const {
    if (GetParam().before != Before::kValid || !held || held->size() != old->size() || saved.size() != old->size()) {
      return false;
    }
    if (held->compare(0, kTaggedHeaderFieldsEnd, *old, 0, kTaggedHeaderFieldsEnd) != 0) return false;
    for (std::size_t i = kTaggedHeaderFieldsEnd; i < held->size(); ++i) {
      if ((*held)[i] != (*old)[i] && (*held)[i] != saved[i]) return false;
    }
    return true;
  }

  // The next start reads a part done update as damaged, every setting in it old or new.
  void ExpectReadAsDamagedOldOrNew() {
    CAppSettings next(PinnedSettingsEnvironment(folder));
    EXPECT_FALSE(next.SetDefaultSettings());
    EXPECT_EQ(next.CheckSettingsFile(), SettingsFileCheck::kDamaged);
    const std::string host = SettingText(next.GetRecord(), SettingsField::smtpHost);
    EXPECT_TRUE(host == "mail.example.org" || host == oldHost) << host;
    EXPECT_EQ(GetPortTableEntry(next.GetRecord(), 0).baudCode, 8) << "a setting the save did not change stays";
  }

  // The folder holds molvey.cfg (the old or the new one, or an update of a whole one part done)
  // and, once the new one took a damaged one's place, the whole copy of it; nothing else.
  void ExpectOldOrWhollyNew(const CutMoment& at) {
    SCOPED_TRACE(::testing::PrintToString(at));
    const FileText held = Held("molvey.cfg");
    EXPECT_TRUE(held == old || held == saved || TornUpdate(held)) << (held ? held->size() : 0) << " bytes";
    if (TornUpdate(held) && held != old && held != saved) ExpectReadAsDamagedOldOrNew();
    std::vector<std::string> names = Names();
    if (held == saved && GetParam().before == Before::kDamaged) {
      EXPECT_TRUE(Held("molvey.cfg.damaged") == old) << "the damaged file is kept before the new one takes its place";
      EXPECT_EQ(names, std::vector<std::string>({"molvey.cfg", "molvey.cfg.damaged"}));
    } else if (held) {
      // A kept copy made before the power went may stay, whole, or go.
      if (Held("molvey.cfg.damaged")) {
        EXPECT_TRUE(Held("molvey.cfg.damaged") == old);
      }
      names.erase(std::remove(names.begin(), names.end(), "molvey.cfg.damaged"), names.end());
      EXPECT_EQ(names, std::vector<std::string>({"molvey.cfg"}));
    } else {
      EXPECT_TRUE(names.empty());
    }
  }

  ScratchFolder scratch;
  std::string folder = scratch / "cfg";
  FileText old;
  std::string oldHost;
  std::string saved;
  CAppSettings edit{PinnedSettingsEnvironment(scratch / "cfg")};
  PowerCut cut{scratch / "side", {scratch / "cfg"}};
  FileEnvironment savedFiles_;
};

TEST_P(SettingsSavePowerCutTest, LeavesEverySettingOldOrNew) {
  int oldSeen = 0;
  int tornSeen = 0;
  const std::uint64_t runs = CutAtEachCall(
      cut, [this] { Reset(); }, [this] { edit.SaveSettings(); },
      [&](const CutMoment& at, const PowerCutLoss& loss) {
        ASSERT_TRUE(loss.Undone()) << loss;
        ASSERT_NE(at.end, ChildEnd::kOther);
        ExpectOldOrWhollyNew(at);
        const FileText held = Held("molvey.cfg");
        if (held == old) ++oldSeen;
        if (held != old && held != saved) ++tornSeen;
        if (at.end == ChildEnd::kFinished) {
          EXPECT_TRUE(held == saved) << "a finished save is lost with the power";
        }
      });
  // An update in place makes few calls: before its first write, and part done.
  if (GetParam().before == Before::kValid) {
    EXPECT_GE(oldSeen, 2) << "the power went too late to see the save under way";
    EXPECT_GT(tornSeen, 0) << "the power went too late to see the update part done";
  } else {
    EXPECT_GT(oldSeen, 3) << "the power went too late to see the save under way";
  }
  EXPECT_GT(runs, 3u) << "the save makes its changes through the file environment";
}

TEST_P(SettingsSavePowerCutTest, AKilledSaveIsDoneWholeByTheNext) {
  KillRestartThenCut(
      cut, [this] { Reset(); }, [this] { edit.SaveSettings(); }, [this] { edit.SaveSettings(); },
      [&](const CutMoment& at, ChildEnd restarted, const PowerCutLoss& loss) {
        SCOPED_TRACE(::testing::PrintToString(at));
        ASSERT_TRUE(loss.Undone()) << loss;
        ASSERT_NE(at.end, ChildEnd::kOther);
        ASSERT_EQ(restarted, ChildEnd::kFinished);
        EXPECT_TRUE(Held("molvey.cfg") == saved);
        // A kill after the damaged file was kept and before it was replaced keeps it once more; a
        // kill that stopped an update in place part done left a file that the next save kept aside.
        for (const auto& entry : fs::directory_iterator(folder)) {
          const std::string name = entry.path().filename();
          if (name == "molvey.cfg") continue;
          EXPECT_TRUE(GetParam().before != Before::kNoFile && name.starts_with("molvey.cfg.damaged")) << name;
          EXPECT_TRUE(Held(name) == old || TornUpdate(Held(name))) << name << " is whole";
        }
      });
}

INSTANTIATE_TEST_SUITE_P(Saves, SettingsSavePowerCutTest, ::testing::ValuesIn(kSaveCases),
                         [](const ::testing::TestParamInfo<SaveCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korv
