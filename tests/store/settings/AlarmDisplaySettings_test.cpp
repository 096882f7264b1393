// Korvane.cfg: the defaults, one stored record of each tag, and a save to a missing file.

#include "store/settings/AlarmDisplaySettings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "store/settings/AppSettings.h"
#include "store/files/TaggedFile.h"
#include "store/support/ScratchFolder.h"
#include "store/support/SettingsTestWorld.h"

namespace korv {
namespace {

using test::ScratchFolder;

// Each test gets its own scratch folder, and Cfg names Korvane.cfg inside it.
class DisplaySettingsTest : public ::testing::Test {
 protected:
  std::string Cfg() const { return dir_ / "Korvane.cfg"; }
  // Writes a file holding one record, with 'H' as its first tag, this tag as its second tag, and
  // the payload as given.
  void WriteRecord(std::uint8_t tag, std::vector<std::uint8_t> payload) const {
    TaggedItem item{'H', tag, payload.data(), static_cast<std::int32_t>(payload.size()), 1, 0, nullptr};
    ASSERT_TRUE(WriteTaggedRecords(Cfg(), &item, 0));
  }
  ScratchFolder dir_;
};

// No Korvane.cfg exists in the pinned folder, so the reset puts back every default and clears the
// wav path set just before.
TEST_F(DisplaySettingsTest, WithoutAFileEverySettingKeepsItsDefault) {
  CAppSettings s(test::PinnedSettingsEnvironment(dir_.Path()));
  s.GetDisplaySettings().wavPath = "old.wav";
  s.ResetDisplaySettings();
  const AlarmDisplaySettings& d = s.GetDisplaySettings();
  EXPECT_EQ(d.displayMode, 1);
  EXPECT_EQ(d.downloadOption, 1);
  EXPECT_EQ(d.downloadSeconds, 86400);
  EXPECT_EQ(d.periodCode, 3);
  EXPECT_EQ(d.showAllUnacknowledged, 1);
  EXPECT_EQ(d.audibleAlarm, 0);
  EXPECT_EQ(d.repeatSeconds, 60);
  EXPECT_EQ(d.wavPath, "");
  EXPECT_EQ(d.nDays, 31);
  EXPECT_EQ(d, DefaultAlarmDisplaySettings());
}

// The payloads are little-endian: 0x10,0x0E,0,0 is 3600. Four 0xFF bytes read as -1, so tag 23
// holds a signed 32-bit value. Tag 24's text ends at its zero byte.
TEST_F(DisplaySettingsTest, EachStoredRecordSetsItsFieldAlone) {
  struct Case {
    std::uint8_t tag;
    std::vector<std::uint8_t> payload;
    std::function<void(AlarmDisplaySettings&)> expect;
  };
  const Case cases[] = {
      {16, {2}, [](AlarmDisplaySettings& d) { d.downloadOption = 2; }},
      {17, {0x10, 0x0E, 0, 0}, [](AlarmDisplaySettings& d) { d.downloadSeconds = 3600; }},
      {18, {0}, [](AlarmDisplaySettings& d) { d.displayMode = 0; }},
      {19, {6}, [](AlarmDisplaySettings& d) { d.periodCode = 6; }},
      {20, {10, 0, 0, 0}, [](AlarmDisplaySettings& d) { d.nDays = 10; }},
      {21, {0}, [](AlarmDisplaySettings& d) { d.showAllUnacknowledged = 0; }},
      {22, {1}, [](AlarmDisplaySettings& d) { d.audibleAlarm = 1; }},
      {23, {0xFF, 0xFF, 0xFF, 0xFF}, [](AlarmDisplaySettings& d) { d.repeatSeconds = -1; }},
      {24, {'b', 'e', 'l', 'l', '.', 'w', 'a', 'v', 0}, [](AlarmDisplaySettings& d) { d.wavPath = "bell.wav"; }},
  };
  // The file is removed before each case, so the one record written is the only one read. Mode 0
  // loads.
  for (const Case& c : cases) {
    std::remove(Cfg().c_str());
    WriteRecord(c.tag, c.payload);
    AlarmDisplaySettings read = DefaultAlarmDisplaySettings();
    LoadSaveAlarmDisplaySettings(Cfg(), read, 0);
    AlarmDisplaySettings expected = DefaultAlarmDisplaySettings();
    c.expect(expected);
    EXPECT_EQ(read, expected) << "tag " << int(c.tag);
  }
}

// The load replaces only the low byte of 0x0101 with 2, and the high byte 0x01 stays.
TEST_F(DisplaySettingsTest, OnlyTheLowByteOfTheDownloadOptionIsStored) {
  WriteRecord(16, {2});
  AlarmDisplaySettings d;
  d.downloadOption = 0x0101;
  LoadSaveAlarmDisplaySettings(Cfg(), d, 0);
  EXPECT_EQ(d.downloadOption, 0x0102);
}

// The text field is 127 bytes long, so a full field without a terminator gives a 127-character
// path.
TEST_F(DisplaySettingsTest, AWavPathWithoutTerminatorStopsAtTheFieldEnd) {
  WriteRecord(24, std::vector<std::uint8_t>(127, 'w'));
  AlarmDisplaySettings d;
  LoadSaveAlarmDisplaySettings(Cfg(), d, 0);
  EXPECT_EQ(d.wavPath, std::string(127, 'w'));
}

// Mode 1 saves. The records come out in tag order 16 to 24, and the 200-character path is cut to
// 126 characters plus a terminator.
TEST_F(DisplaySettingsTest, SavingToAMissingFileWritesNineRecordsThatReadBack) {
  AlarmDisplaySettings d = DefaultAlarmDisplaySettings();
  d.downloadOption = 2;
  d.periodCode = 5;
  d.wavPath = std::string(200, 'p');  // only 126 characters fit
  LoadSaveAlarmDisplaySettings(Cfg(), d, 1);
  std::string bytes = dir_.Read("Korvane.cfg");
  std::vector<test::StoredRecord> records = test::StoredRecords(bytes);
  ASSERT_EQ(records.size(), 9u);
  const std::size_t sizes[] = {1, 4, 1, 1, 4, 1, 1, 4, 127};
  for (std::size_t i = 0; i < records.size(); ++i) {
    EXPECT_EQ(records[i].tag1, 'H');
    EXPECT_EQ(records[i].tag2, 16 + i);
    EXPECT_EQ(records[i].payload.size(), sizes[i]);
  }
  // The payloads add up to 1+4+1+1+4+1+1+4+127 = 144 bytes. Each record adds 4 more bytes, and the
  // file has 35 bytes outside its records.
  EXPECT_EQ(bytes.size(), 35u + 9u * 4u + 144u);
  AlarmDisplaySettings back;
  LoadSaveAlarmDisplaySettings(Cfg(), back, 0);
  d.wavPath.resize(126);
  EXPECT_EQ(back, d);
}

// Forty 0x7F bytes are not a valid file, so the load gives the defaults, which means the earlier
// old.wav becomes an empty path.
TEST_F(DisplaySettingsTest, AnInvalidFileKeepsEveryDefaultAndNamesNoSound) {
  dir_.Write("Korvane.cfg", std::string(40, '\x7F'));
  AlarmDisplaySettings d = DefaultAlarmDisplaySettings();
  d.wavPath = "old.wav";
  LoadSaveAlarmDisplaySettings(Cfg(), d, 0);
  EXPECT_EQ(d, DefaultAlarmDisplaySettings());
}

}  // namespace
}  // namespace korv
