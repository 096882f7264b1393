// molvey.cfg: defaults, load with its fall-backs and migrations, save, and the one slice the
// program writes itself. Every case runs on real files in a scratch folder.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <vector>

#include "store/settings/AppSettings.h"
#include "store/settings/SettingsSlices.h"
#include "store/files/TaggedFile.h"
#include "store/support/ScratchFolder.h"
#include "store/support/SettingsTestWorld.h"

namespace korv {
namespace {

using test::PinnedSettingsEnvironment;
using test::ScratchFolder;
using test::StoredRecords;

// Each test gets a fresh scratch working folder, dir_, plus a separate folder for the error log.
// The process-wide file environment is saved and put back, so the redirected log path does not
// leak into other tests.
class SettingsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The copy is taken before the log path is changed, so TearDown restores the exact earlier
    // state.
    savedFiles_ = DefaultFileEnvironment();
    // Error reports land in log_, which the damaged-file test reads back to find the "kept as"
    // message.
    DefaultFileEnvironment().errorLogPath = log_ / "FileErrors.txt";
  }
  void TearDown() override { DefaultFileEnvironment() = savedFiles_; }

  // CAppSettings, when built on PinnedSettingsEnvironment(dir_.Path()) and given no folder, reads
  // and writes this file.
  std::string Cfg() const { return dir_ / "molvey.cfg"; }

  // Records written one after the other (append mode) into a new molvey.cfg.
  struct Slice {
    std::uint8_t tag;
    std::vector<std::uint8_t> bytes;
  };
  // Builds a chain of TaggedItem records in which each item points at the next and the last points
  // at null, then writes the chain from its head. The items vector is sized once and never grows,
  // so the &items[i + 1] pointers stay valid. Records land in the file in the order given, which
  // the test where the later record decides relies on.
  void WriteFile(std::vector<Slice> slices) const {
    std::vector<TaggedItem> items(slices.size());
    for (std::size_t i = 0; i < slices.size(); ++i) {
      // The first tag is always '@' and the second is the slice number, followed by the payload
      // pointer and length. The trailing 1 and 0 are the same for every record.
      items[i] = {'@', slices[i].tag, slices[i].bytes.data(), static_cast<std::int32_t>(slices[i].bytes.size()), 1,
                  0, i + 1 < slices.size() ? &items[i + 1] : nullptr};
    }
    // An ASSERT in a void helper returns only from the helper, so the calling test keeps running
    // after a failed write.
    ASSERT_TRUE(WriteTaggedRecords(Cfg(), items.data(), 0));
  }

  // Makes a zero-filled fixed-size text field and copies at most size - 1 bytes, so the last byte
  // always stays a terminator. For example, Text(334, "/srv/ascii") gives 10 text bytes followed
  // by 324 zeros. The size must not be 0, because size - 1 would wrap around.
  static std::vector<std::uint8_t> Text(std::size_t size, const std::string& text) {
    std::vector<std::uint8_t> b(size, 0);
    std::memcpy(b.data(), text.data(), std::min(size - 1, text.size()));
    return b;
  }

  ScratchFolder dir_;
  ScratchFolder log_;
  FileEnvironment savedFiles_;
};

// ---- defaults -----------------------------------------------------------------------------

TEST_F(SettingsFileTest, WithoutAFileTheDefaultsStandAndTheResultIsFalse) {
  CAppSettings s(PinnedSettingsEnvironment(dir_.Path()));
  // The false result means no file was read, yet the record is still fully filled with defaults
  // built from the working folder.
  EXPECT_FALSE(s.SetDefaultSettings());
  const SettingsRecord& r = s.GetRecord();
  EXPECT_EQ(s.GetDataFolder(), dir_.Path() + "/DATA");
  const std::int32_t timeouts[] = {45, 45, 120, 90};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(CommsTimeout(r, i), timeouts[i]);
  // All 32 ports start with the same modem and port init texts.
  for (int p = 0; p < 32; ++p) {
    EXPECT_EQ(ModemInitText(r, p), "S2=43S12=25M0");
    EXPECT_EQ(PortInitText(r, p), "S2=43S12=25M0");
  }
  EXPECT_EQ(SettingU8(r, SettingsField::dateOrder), 3);  // day/month/four-digit year
  EXPECT_EQ(SettingText(r, SettingsField::defaultSiteGroup), "Text 55");
  EXPECT_EQ(SettingU8(r, SettingsField::phoneDigits), 9);
  EXPECT_EQ(SettingI32(r, SettingsField::smtpPort), 25);
  EXPECT_EQ(ExportFormatFolder(r, 28), dir_.Path() + "/DATA/DailySummary");
  EXPECT_EQ(ForwardFileFolder(r, 1), dir_.Path() + "/DATA/CODE");
  EXPECT_EQ(s.GetSecondDataFolder(), dir_.Path() + "/DATA2");
  EXPECT_EQ(SettingText(r, SettingsField::mapsFolder), dir_.Path() + "/DATA/Maps");
  EXPECT_EQ(SettingText(r, SettingsField::loadedDataFolder), dir_.Path() + "/DATA");
  EXPECT_EQ(WebApiBaseUrl(r, 31), kDefaultWebApiUrl);
  EXPECT_EQ(ReadI32(r, 48068), 1700000000);  // the pinned clock
  EXPECT_EQ(GetDstPeriod(r, 0).day, 29);
  EXPECT_EQ(GetDstPeriod(r, 133).year, 2037);
  // The port count matches the 32 ports checked above.
  EXPECT_EQ(s.ComPortCount(), 32);
  EXPECT_EQ(s.DatabaseCheck(), 1);
}

TEST_F(SettingsFileTest, DefaultsFileHoldsEverySliceInSaveOrderAndReadsBackWhole) {
  CAppSettings s(PinnedSettingsEnvironment(dir_.Path()));
  s.SetDefaultSettings();
  // LoadSettings(1) is the call that writes molvey.cfg from the record here.
  ASSERT_TRUE(s.LoadSettings(1));
  std::string bytes = dir_.Read("molvey.cfg");
  // The expected size is the 35-byte file header, plus the payloads of all slices, plus a 4-byte
  // record header for each of 108 records. The single-slice file further down has the same 35 + 4
  // layout.
  EXPECT_EQ(bytes.size(), 35u + 84596u + 108u * 4u);

  std::vector<test::StoredRecord> records = StoredRecords(bytes);
  ASSERT_EQ(records.size(), kSaveOrder.size());
  const SettingsRecord& r = s.GetRecord();
  // Every record carries tags '@' and the slice number, in kSaveOrder order. Its payload is a
  // plain copy of the record bytes at that slice's offset and size.
  for (std::size_t i = 0; i < records.size(); ++i) {
    EXPECT_EQ(records[i].tag1, '@');
    EXPECT_EQ(records[i].tag2, kSaveOrder[i].tag);
    EXPECT_EQ(records[i].payload.size(), kSaveOrder[i].size);
    EXPECT_EQ(0, std::memcmp(records[i].payload.data(), r.data() + kSaveOrder[i].offset, kSaveOrder[i].size))
        << "slice " << int(kSaveOrder[i].tag);
  }
  // A value at a named offset, found in its slice inside the file.
  const test::StoredRecord& ports = records[17];
  ASSERT_EQ(ports.tag2, 38);
  // Port records are 42 bytes each, so 42 * 5 skips ports 0 to 4 and the + 1 skips the first byte
  // to reach the sixth port's init text. The 14 bytes include its terminator.
  EXPECT_EQ(bytes.substr(ports.offset + 42 * 5 + 1, 14), std::string("S2=43S12=25M0\0", 14));

  CAppSettings back(PinnedSettingsEnvironment(dir_.Path()));
  // A fresh object reading the file back reports success and gets a record equal byte for byte to
  // the one that was saved.
  EXPECT_TRUE(back.SetDefaultSettings());
  EXPECT_EQ(back.GetRecord(), r);
}

TEST_F(SettingsFileTest, DefaultsFileIsTheSameByteForByteOnEveryRunAndOwnerOnly) {
  ScratchFolder other;
  for (const ScratchFolder* d : {&dir_, &other}) {
    // Both objects use dir_ as their working folder and differ only in the target folder passed
    // in. Paths derived from the working folder are therefore the same, and the pinned environment
    // fixes the rest, so the two files must match exactly.
    auto env = PinnedSettingsEnvironment(dir_.Path());  // same working folder, different files
    CAppSettings s(env);
    s.SetDefaultSettings(d->Path());
    s.LoadSettings(1, d->Path());
  }
  EXPECT_EQ(dir_.Read("molvey.cfg"), other.Read("molvey.cfg"));
  struct stat st {};
  ASSERT_EQ(stat(Cfg().c_str(), &st), 0);
  // Owner read and write only, and nothing for group or others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(SettingsFileTest, EverySaveLeavesTheFileOwnerOnlyItHoldsTheMailPassword) {
  CAppSettings s(PinnedSettingsEnvironment(dir_.Path()));
  s.SetDefaultSettings(dir_.Path());
  s.LoadSettings(1, dir_.Path());
  ASSERT_EQ(chmod(Cfg().c_str(), 0644), 0);  // as an older save or a copy left it
  // A second write over an existing 0644 file must reset the mode too, not only create new files
  // as 0600.
  s.LoadSettings(1, dir_.Path());
  struct stat st {};
  ASSERT_EQ(stat(Cfg().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(chmod(Cfg().c_str(), 0644), 0);
  // SaveUserDataPath rewrites the file through its own path and also has to leave it 0600.
  s.SaveUserDataPath(dir_.Path() + "/elsewhere", dir_.Path());
  ASSERT_EQ(stat(Cfg().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(SettingsFileTest, AnotherDataFolderTakesTheFoldersBelowItAlong) {
  CAppSettings s(PinnedSettingsEnvironment(dir_.Path()));
  s.SetDefaultSettings();
  // The trailing slash is dropped. Folders below the old data folder move along with it, and the
  // second data folder becomes a sibling with "2" appended to its name.
  ASSERT_TRUE(s.SetDefaultDataFolder("/srv/shared/DATA/"));
  const SettingsRecord& r = s.GetRecord();
  EXPECT_EQ(s.GetDataFolder(), "/srv/shared/DATA");
  EXPECT_EQ(ForwardFileFolder(r, 2), "/srv/shared/DATA/SLA");
  EXPECT_EQ(ExportFormatFolder(r, 28), "/srv/shared/DATA/DailySummary");
  EXPECT_EQ(s.GetSecondDataFolder(), "/srv/shared/DATA2");
  EXPECT_EQ(SettingText(r, SettingsField::loadedDataFolder), "/srv/shared/DATA");
  EXPECT_EQ(SettingText(r, SettingsField::exportBaseFolder), dir_.Path());  // the working folder stays
  SettingsRecord before = r;
  // Both an empty folder and a 129-character folder are refused with false, and the record stays
  // exactly as it was before.
  EXPECT_FALSE(s.SetDefaultDataFolder(""));
  EXPECT_FALSE(s.SetDefaultDataFolder("/" + std::string(128, 'd')));
  EXPECT_EQ(s.GetRecord(), before);
}

// ---- load: migrations and fall-backs ------------------------------------------------------

TEST_F(SettingsFileTest, OldFourPortTagsFillTheFirstFourPortsAndAreNormalised) {
  std::vector<Slice> slices;
  // The old layout uses three tags per port: tags 3 to 6 hold 3 option bytes, tags 7 to 10 a
  // 42-byte port record, and tags 27 to 30 a port table entry.
  for (int p = 0; p < 4; ++p) {
    std::vector<std::uint8_t> record(42, 'X');  // a text without terminator in the init field
    record[0] = 1;
    record[40] = static_cast<std::uint8_t>(7 * p);  // nonzero becomes 1
    record[41] = static_cast<std::uint8_t>(p);      // only 1 stays 1
    // The first option byte for port p is p + 1, which is read back through PortOptionsField.
    slices.push_back({static_cast<std::uint8_t>(3 + p), {static_cast<std::uint8_t>(p + 1), 0, 0}});
    slices.push_back({static_cast<std::uint8_t>(7 + p), record});
    // The table entry reads as in use with baud code p + 2. Its third byte is not checked.
    slices.push_back({static_cast<std::uint8_t>(27 + p), {1, static_cast<std::uint8_t>(p + 2), 3}});
  }
  WriteFile(slices);
  CAppSettings s(PinnedSettingsEnvironment(dir_.Path()));
  // A file holding only the old tags still counts as loaded.
  EXPECT_TRUE(s.SetDefaultSettings());
  const SettingsRecord& r = s.GetRecord();
  for (int p = 0; p < 4; ++p) {
    SCOPED_TRACE(p);
    EXPECT_EQ(GetPortTableEntry(r, p).inUse, 1);
    EXPECT_EQ(GetPortTableEntry(r, p).baudCode, p + 2);
    EXPECT_EQ(SettingU8(r, PortOptionsField(p)), p + 1);
    EXPECT_TRUE(PortPulseDial(r, p));
    EXPECT_EQ(PortInitText(r, p), std::string(38, 'X'));  // byte 39 cleared: the text ends
    std::size_t at = PortRecordField(p).offset;
    // The stored byte 40 is 0, 7, 14 and 21, so only port 0 stays 0. The stored byte 41 is p, so
    // only port 1 keeps its 1, while ports 2 and 3 drop to 0.
    EXPECT_EQ(r[at + 40], p == 0 ? 0 : 1);
    EXPECT_EQ(r[at + 41], p == 1 ? 1 : 0);
  }
  // Ports past the old four keep their defaults.
  for (int p = 4; p < 32; ++p) {
    EXPECT_EQ(GetPortTableEntry(r, p).inUse, 0);
    EXPECT_EQ(PortInitText(r, p), "S2=43S12=25M0");
  }
}

TEST_F(SettingsFileTest, MissingSlicesTakeTheirFallBacks) {
  // The email slice is 701 bytes long and starts at record offset 24482, so each index is the
  // record offset minus 24482.
  std::vector<std::uint8_t> email(701, 0);
  email[24936 - 24482] = 26;   // older one-byte SMTP port
  email[24934 - 24482] = 111;  // older one-byte copy
  std::vector<std::uint8_t> general(150, 0);
  // The general slice holds the data folder as a text starting at its byte 1.
  std::memcpy(general.data() + 1, "/srv/suite", 10);
  // Only slices 0, 1, 69, 72 and 63 exist, and every other slice must fall back.
  WriteFile({{0, general},
             {1, {9, 8}},
             {69, Text(334, "/srv/ascii")},
             {72, Text(334, "/srv/pressure")},
             {63, email}});
  CAppSettings s(PinnedSettingsEnvironment(dir_.Path()));
  EXPECT_TRUE(s.SetDefaultSettings());
  const SettingsRecord& r = s.GetRecord();
  EXPECT_EQ(ExportFormatFolder(r, 1), "/srv/ascii");     // slice 82 missing: block 0
  EXPECT_EQ(ExportFormatFolder(r, 8), "/srv/pressure");  // slice 84 missing: block 5
  // A format with no older source keeps its default, which is built from the working folder and
  // not from the loaded /srv/suite.
  EXPECT_EQ(ExportFormatFolder(r, 3), dir_.Path() + "/DATA/SUMMARY");
  EXPECT_EQ(SettingI32(r, SettingsField::smtpPort), 26);  // slice 109 missing
  EXPECT_EQ(SettingI32(r, SettingsField::smtpCopyInt), 111);
  EXPECT_EQ(ReadU8(r, 1744), 9);  // slice 52 missing: a copy of slice 1
  EXPECT_EQ(ReadU8(r, 1745), 8);
  EXPECT_EQ(SettingText(r, SettingsField::mapsFolder), "/srv/suite/Maps");  // slice 111 missing
  EXPECT_EQ(SettingText(r, SettingsField::loadedDataFolder), "/srv/suite");
  EXPECT_EQ(SettingU8(r, SettingsField::dateOrder), 3);  // never the stored 0
}

TEST_F(SettingsFileTest, AShorterStoredSliceFillsOnlyItsFirstBytes) {
  // Only 100 of the slice's 701 bytes are stored, with the host text starting at byte 1.
  std::vector<std::uint8_t> email(100, 0);
  std::memcpy(email.data() + 1, "mail.example.org", 16);
  WriteFile({{63, email}});
  CAppSettings s(PinnedSettingsEnvironment(dir_.Path()));
  EXPECT_TRUE(s.SetDefaultSettings());
  const SettingsRecord& r = s.GetRecord();
  EXPECT_EQ(SettingText(r, SettingsField::smtpHost), "mail.example.org");
  EXPECT_EQ(SettingU8(r, SettingsField::oldSmtpPortByte), 25);  // past the stored bytes: default
  // Bytes the stored slice does not reach keep their defaults.
  EXPECT_EQ(SettingText(r, SettingsField::mailFolder), "Personal Folders/Inbox");
}

TEST_F(SettingsFileTest, OfAnOldAndACurrentExportSliceTheLaterRecordDecides) {
  // The old tags 11 and 14 come after the current tags 69 and 72. Records are applied in file
  // order, so the later, older-format record wins.
  WriteFile({{69, Text(334, "/new/ascii")}, {11, Text(129, "/old/ascii")}, {72, Text(334, "/new/p")},
             {14, Text(129, "/old/p")}});
  CAppSettings s(PinnedSettingsEnvironment(dir_.Path()));
  s.SetDefaultSettings();
  EXPECT_EQ(ExportFormatFolder(s.GetRecord(), 0), "/old/ascii");
  EXPECT_EQ(ExportFormatFolder(s.GetRecord(), 5), "/old/p");
}

TEST_F(SettingsFileTest, RepairsAfterTheLoad) {
  std::vector<std::uint8_t> timeouts(52, 0);
  std::vector<std::uint8_t> slice26(20, 0);
  // Slice 26 starts at record offset 15118, so its index 10 is byte 15128.
  slice26[10] = 0xFF;  // byte 15128 = -1
  std::vector<std::uint8_t> slice105(12032, 0);
  // Slice 105 holds 376-byte entries starting at record offset 34834. This sets byte 356 of entry
  // 3 and leaves entry 0's copy at zero.
  slice105[376 * 3 + 356] = 5;
  WriteFile({{47, timeouts}, {26, slice26}, {105, slice105}});
  CAppSettings s(PinnedSettingsEnvironment(dir_.Path()));
  s.SetDefaultSettings();
  const SettingsRecord& r = s.GetRecord();
  EXPECT_EQ(CommsTimeout(r, 3), 90);
  // Timeout 3 stored as 0 is put back to 90, while timeout 0 stored as 0 stays 0, so only index 3
  // is repaired.
  EXPECT_EQ(CommsTimeout(r, 0), 0);
  EXPECT_EQ(ReadU8(r, 15128), 3);
  // Entry 0's stored zero becomes 21, while entry 3's stored 5 is kept.
  EXPECT_EQ(ReadI32(r, 34834 + 356), 21);
  EXPECT_EQ(ReadI32(r, 34834 + 376 * 3 + 356), 5);
}

TEST_F(SettingsFileTest, PerNameDataFolderIsUsedOnlyWhenItFitsTheField) {
  struct Case {
    std::string name;
    std::string expected;  // empty: the folder of the file stays
  };
  const Case cases[] = {{"North east", "/North_east/net1"}, {std::string(150, 'n'), ""}};
  for (const Case& c : cases) {
    // Byte 0 turns the per-name folder on and the name starts at byte 1. The folder name sits at
    // record offset 34042, which is index 460 of the slice.
    std::vector<std::uint8_t> slice99(508, 0);
    slice99[0] = 1;
    std::memcpy(slice99.data() + 1, c.name.data(), std::min<std::size_t>(200, c.name.size()));
    std::memcpy(slice99.data() + (34042 - 33582), "net1", 4);
    std::vector<std::uint8_t> general(150, 0);
    std::memcpy(general.data() + 1, "/srv/suite", 10);
    // WriteFile appends records, so the previous case's file is removed first to start a new one.
    std::remove(Cfg().c_str());
    WriteFile({{0, general}, {99, slice99}});
    CAppSettings s(PinnedSettingsEnvironment(dir_.Path()));
    s.SetDefaultSettings();
    // The name fits: its space becomes an underscore and the folder is placed under the working
    // folder with "net1" below it. The 150-character name does not fit, so the folder from slice 0
    // is used instead.
    EXPECT_EQ(s.GetDataFolder(), c.expected.empty() ? "/srv/suite" : dir_.Path() + c.expected);
    // loadedDataFolder records the folder read from the file in both cases.
    EXPECT_EQ(SettingText(s.GetRecord(), SettingsField::loadedDataFolder), "/srv/suite");
  }
}

TEST_F(SettingsFileTest, WebApiSharedBytesFollowEntryZeroAndOldServiceUrlsAreReplaced) {
  std::vector<std::uint8_t> urls(16096, 0);
  // Slice 114 holds 32 entries of 503 bytes each.
  auto entry = [&urls](int p) { return urls.data() + 503 * p; };
  for (int p = 0; p < 32; ++p) std::strcpy(reinterpret_cast<char*>(entry(p)), "https://own.example/api/");
  std::strcpy(reinterpret_cast<char*>(entry(3)), "https://pemvox.example/x");
  std::strcpy(reinterpret_cast<char*>(entry(4)), "https://pemvox.example/y");
  entry(0)[303] = 9;   // an unknown mode becomes 0
  entry(0)[304] = 42;  // shared with every port
  std::vector<std::uint8_t> options(96, 0);
  // The options slice has 3 bytes per port, so index 12 is the first byte of port 4's triple.
  options[3 * 4] = 1;  // port 4 keeps its URL
  WriteFile({{36, options}, {114, urls}});
  CAppSettings s(PinnedSettingsEnvironment(dir_.Path()));
  s.SetDefaultSettings();
  const SettingsRecord& r = s.GetRecord();
  // Port 3's old service URL is replaced with the default. Port 4 keeps its URL because of its
  // option byte, and port 5's own URL is untouched.
  EXPECT_EQ(WebApiBaseUrl(r, 3), kDefaultWebApiUrl);
  EXPECT_EQ(WebApiBaseUrl(r, 4), "https://pemvox.example/y");
  EXPECT_EQ(WebApiBaseUrl(r, 5), "https://own.example/api/");
  // Slice 114 lands at record offset 49450. Entry 0's unknown mode 9 is cleared, and its byte 304
  // is copied into every other entry, as entry 17 shows.
  EXPECT_EQ(r[49450 + 303], 0);
  EXPECT_EQ(r[49450 + 503 * 17 + 304], 42);
}

// ---- the one slice this program writes ----------------------------------------------------

TEST_F(SettingsFileTest, SaveUserDataPathLeavesAnUnchangedFileUntouched) {
  CAppSettings s(PinnedSettingsEnvironment(dir_.Path()));
  s.SetDefaultSettings();
  s.LoadSettings(1);
  // The first call writes the path, because it differs from the stored one.
  ASSERT_TRUE(s.SaveUserDataPath("/srv/logon"));
  std::string before = dir_.Read("molvey.cfg");
  // The same path again must write nothing, so the file stays identical.
  ASSERT_TRUE(s.SaveUserDataPath("/srv/logon"));
  EXPECT_EQ(dir_.Read("molvey.cfg"), before);
  // A changed path is rewritten in place: same length, only the slice's bytes differ.
  ASSERT_TRUE(s.SaveUserDataPath("/srv/other"));
  std::string after = dir_.Read("molvey.cfg");
  ASSERT_EQ(after.size(), before.size());
  std::vector<test::StoredRecord> records = StoredRecords(after);
  // Record 19 is slice 40, and its 258 payload bytes hold the path.
  ASSERT_EQ(records[19].tag2, 40);
  EXPECT_EQ(records[19].payload.substr(0, 11), std::string("/srv/other\0", 11));
  // Outside the slice's own bytes only the first four header bytes may change, since they can
  // depend on the content.
  for (std::size_t i = 4; i < after.size(); ++i) {
    if (i < records[19].offset || i >= records[19].offset + 258) {
      ASSERT_EQ(after[i], before[i]) << i;
    }
  }
}

// The stored path is a text: bytes behind its terminator (left there by another program of the
// suite) do not make an equal path a change.
TEST_F(SettingsFileTest, SaveUserDataPathComparesTheStoredTextOnly) {
  CAppSettings s(PinnedSettingsEnvironment(dir_.Path()));
  s.SetDefaultSettings();
  SettingsRecord& r = s.GetRecord();
  SetSettingText(r, SettingsField::userDataPath, "/srv/logon");
  // A stray byte after the terminator, inside the same field.
  r[SettingsField::userDataPath.offset + 100] = 'Z';
  ASSERT_TRUE(s.LoadSettings(1));
  std::string before = dir_.Read("molvey.cfg");
  ASSERT_TRUE(s.SaveUserDataPath("/srv/logon"));
  EXPECT_EQ(dir_.Read("molvey.cfg"), before);
  // The bytes after the terminator stay in memory as well, because an equal path leads to no
  // rewrite at all.
  EXPECT_EQ(r[SettingsField::userDataPath.offset + 100], 'Z');
}

TEST_F(SettingsFileTest, SaveUserDataPathCreatesAMissingFileWithThatSliceAlone) {
  CAppSettings s(PinnedSettingsEnvironment(dir_.Path()));
  s.SetDefaultSettings();
  // Without a file the result is the 35-byte header and one 4-byte record header with a 258-byte
  // payload.
  ASSERT_TRUE(s.SaveUserDataPath());  // no path: the working folder
  std::string bytes = dir_.Read("molvey.cfg");
  ASSERT_EQ(bytes.size(), 35u + 4u + 258u);
  std::vector<test::StoredRecord> records = StoredRecords(bytes);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].tag2, 40);
  // The payload is the working folder path padded with zeros to 258 bytes.
  EXPECT_EQ(records[0].payload, std::string(dir_.Path()) + std::string(258 - dir_.Path().size(), '\0'));
  struct stat st {};
  ASSERT_EQ(stat(Cfg().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // A path that would be cut is refused and nothing is written.
  EXPECT_FALSE(s.SaveUserDataPath(std::string(300, 'p')));
  EXPECT_EQ(dir_.Read("molvey.cfg"), bytes);
}

// ---- a damaged file ---------------------------------------------------------------------------

struct DamageCase {
  const char* name;
  void (*damage)(std::string& bytes);
};

// Lets gtest print the case name instead of the function pointer.
void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

const DamageCase kDamageCases[] = {
    {"CutShort", [](std::string& b) { b.resize(b.size() - 700); }},
    {"CutToThreeBytes", [](std::string& b) { b.resize(3); }},
    {"Empty", [](std::string& b) { b.clear(); }},
    {"OneByteChanged", [](std::string& b) { b[b.size() / 2] ^= 0x5A; }},
    {"Garbage", [](std::string& b) {
       // The bytes come from their index, so the same garbage appears on every run.
       for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<char>((i * 7919 + 13) & 0xFF);
     }},
    {"LengthFieldWrong", [](std::string& b) { b[8] ^= 0x01; }},
    // The sums right, but the chain breaks at the tenth record (its length 4): every reader stops
    // there, and an update would append every slice behind the break at each save.
    {"ARecordOfLengthFourWithTheSumsRight", [](std::string& b) {
       // A byte copy lets the tagged-file helpers work on the content.
       std::vector<std::uint8_t> bytes(b.begin(), b.end());
       std::size_t at = kTaggedHeaderSize;
       // Steps over nine records, each by the length field at its byte 2, to reach the tenth
       // record.
       for (int record = 0; record < 9; ++record) at += ReadU16(bytes, at + 2);
       // A length of 4 covers only the record header, so the record has no payload.
       WriteU16(bytes, at + 2, 4);
       // Recomputes the header so the file's own checks pass, and the damage shows only in the
       // broken record chain.
       FixTaggedHeader(bytes);
       ASSERT_TRUE(IsValidTaggedFile(bytes));
       b.assign(bytes.begin(), bytes.end());
     }},
};

// Each case starts from a whole defaults file written by SetDefaultSettings and LoadSettings(1),
// which is then damaged as the parameter says.
class DamagedSettingsFileTest : public SettingsFileTest, public ::testing::WithParamInterface<DamageCase> {
 protected:
  void SetUp() override {
    // The base SetUp must run first, so the file environment is saved before any write.
    SettingsFileTest::SetUp();
    CAppSettings writer(PinnedSettingsEnvironment(dir_.Path()));
    writer.SetDefaultSettings();
    writer.LoadSettings(1);
    std::string bytes = dir_.Read("molvey.cfg");
    GetParam().damage(bytes);
    dir_.Write("molvey.cfg", bytes);
  }
};

TEST_P(DamagedSettingsFileTest, IsToldApartAndNeverWrittenInto) {
  const std::string damaged = dir_.Read("molvey.cfg");
  CAppSettings s(PinnedSettingsEnvironment(dir_.Path()));
  EXPECT_FALSE(s.SetDefaultSettings()) << "a damaged file does not count as loaded";
  EXPECT_EQ(s.CheckSettingsFile(), SettingsFileCheck::kDamaged);
  // The refused save must also leave the in-memory path empty, as checked two lines below.
  EXPECT_FALSE(s.SaveUserDataPath("/srv/logon")) << "the logon's path is not saved into a damaged file";
  EXPECT_TRUE(dir_.Read("molvey.cfg") == damaged) << "not a byte written";
  EXPECT_EQ(SettingText(s.GetRecord(), SettingsField::userDataPath), "");
  CAppSettings again(PinnedSettingsEnvironment(dir_.Path()));
  // Reading the file did not repair it, so a new object still sees the damage.
  EXPECT_FALSE(again.SetDefaultSettings()) << "the damage stays visible to the next reader";
}

TEST_P(DamagedSettingsFileTest, ASaveKeepsItAsideAndWritesOneWholeFile) {
  const std::string damaged = dir_.Read("molvey.cfg");
  CAppSettings s(PinnedSettingsEnvironment(dir_.Path()));
  s.SetDefaultSettings();
  for (int save = 0; save < 2; ++save) {
    // Each save writes one whole file and leaves it valid. The damaged copy is made only on the
    // first save, because by the second save the file on disk is valid.
    ASSERT_TRUE(s.SaveSettings());
    EXPECT_EQ(dir_.Read("molvey.cfg").size(), test::kWholeSettingsFileSize) << "save " << save;
    EXPECT_EQ(s.CheckSettingsFile(), SettingsFileCheck::kValid);
  }
  EXPECT_TRUE(dir_.Read("molvey.cfg.damaged") == damaged);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "molvey.cfg.damaged.2"));
  struct stat st {};
  ASSERT_EQ(stat((dir_ / "molvey.cfg.damaged").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "the kept copy holds the mail password too";
  CAppSettings next(PinnedSettingsEnvironment(dir_.Path()));
  // The rewritten file reads back as loaded and equals the saved record.
  EXPECT_TRUE(next.SetDefaultSettings());
  EXPECT_EQ(next.GetRecord(), s.GetRecord());
}

INSTANTIATE_TEST_SUITE_P(Damages, DamagedSettingsFileTest, ::testing::ValuesIn(kDamageCases),
                         [](const ::testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.name); });

// The operator's settings, in slices before, inside and behind the damage of bytes 200-259,
// through a start, a save without a change, a save with one, and the next start.
TEST_F(SettingsFileTest, ADamagedFileKeepsEveryReadableSettingThroughSavesAndTheNextStart) {
  const auto env = PinnedSettingsEnvironment(dir_.Path());
  {
    CAppSettings writer(env);
    writer.SetDefaultSettings();
    SettingsRecord& w = writer.GetRecord();
    SetSettingText(w, SettingsField::dataFolder, dir_.Path() + "/OPS");  // slice 0, before the damage
    WriteU8(w, 14750, 7);                                                // slice 18, in it
    SetSettingU8(w, SettingsField::defaultLoggerType, 12);               // slice 19, its header in it
    SetPortTableEntry(w, 0, {1, 8, 9});                                  // COM1, behind it
    SetSettingText(w, SettingsField::smtpHost, "mail.example.org");
    SetSettingText(w, SettingsField::mapsFolder, "/srv/maps");
    ASSERT_TRUE(writer.SaveSettings());
  }
  ASSERT_EQ(dir_.Read("molvey.cfg").size(), test::kWholeSettingsFileSize);
  // Damages the saved file in place and returns its damaged bytes.
  const std::string damaged = test::DamageSettingsFile(dir_.Path());

  CAppSettings start(env);
  EXPECT_FALSE(start.SetDefaultSettings()) << "a damaged file does not count as loaded";
  EXPECT_EQ(start.CheckSettingsFile(), SettingsFileCheck::kDamaged);
  const SettingsRecord& r = start.GetRecord();
  // Slice 0 lies before the damage, so it is still read.
  EXPECT_EQ(start.GetDataFolder(), dir_.Path() + "/OPS");
  EXPECT_EQ(ReadU8(r, 14750), 1) << "unreadable: its default";
  EXPECT_EQ(SettingU8(r, SettingsField::defaultLoggerType), 56) << "unreadable: its default";
  EXPECT_EQ(GetPortTableEntry(r, 0).inUse, 1) << "COM1 stays in use";
  EXPECT_EQ(GetPortTableEntry(r, 0).baudCode, 8);
  EXPECT_EQ(SettingText(r, SettingsField::smtpHost), "mail.example.org");
  EXPECT_EQ(SettingText(r, SettingsField::mapsFolder), "/srv/maps");
  // A snapshot of every setting in force after the damaged start.
  const SettingsRecord inForce = r;

  // Each save as the configuration library makes it: an object of its own, loaded, then saved.
  auto save = [&env](const std::function<void(SettingsRecord&)>& change) {
    CAppSettings edit(env);
    edit.SetDefaultSettings();
    change(edit.GetRecord());
    return edit.SaveSettings();
  };
  ASSERT_TRUE(save([](SettingsRecord&) {}));
  EXPECT_TRUE(dir_.Read("molvey.cfg.damaged") == damaged) << "the damaged file is kept beside it";
  // The error log names the damaged file and the path where it was kept.
  EXPECT_NE(log_.Read("FileErrors.txt").find(dir_ / "molvey.cfg: the file was damaged; it was kept as " +
                                             (dir_ / "molvey.cfg.damaged")),
            std::string::npos);
  EXPECT_EQ(dir_.Read("molvey.cfg").size(), test::kWholeSettingsFileSize);
  // The first object now reports valid, because the check looks at the file on disk.
  EXPECT_EQ(start.CheckSettingsFile(), SettingsFileCheck::kValid);
  ASSERT_TRUE(save([](SettingsRecord& e) { SetPortTableEntry(e, 1, {1, 6, 2}); }));
  EXPECT_EQ(dir_.Read("molvey.cfg").size(), test::kWholeSettingsFileSize);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "molvey.cfg.damaged.2")) << "a valid file is not kept aside";

  CAppSettings next(env);
  EXPECT_TRUE(next.SetDefaultSettings());
  // The next start must see the settings in force plus the one port change.
  SettingsRecord expected = inForce;
  SetPortTableEntry(expected, 1, {1, 6, 2});
  EXPECT_EQ(next.GetRecord(), expected) << "every setting in force and the change, nothing else";
}

TEST_F(SettingsFileTest, AValidOrMissingFileIsToldApartFromADamagedOne) {
  CAppSettings s(PinnedSettingsEnvironment(dir_.Path()));
  s.SetDefaultSettings();
  // Before any write there is no file, and a missing file is reported as its own case rather than
  // as damage.
  EXPECT_EQ(s.CheckSettingsFile(), SettingsFileCheck::kMissing);
  ASSERT_TRUE(s.SaveUserDataPath("/srv/logon"));
  EXPECT_EQ(s.CheckSettingsFile(), SettingsFileCheck::kValid);
}

}  // namespace
}  // namespace korv
