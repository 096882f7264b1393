// The language table on real word files in temporary folders: escapes, damaged files, the
// language chosen in default.lan and the places searched for the files.

#include "store/text/LanguageTable.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "store/text/LanguageLoader.h"
#include "store/files/SafeStdioFile.h"
#include "store/text/WordFile.h"
#include "store/support/ByteFiles.h"
#include "store/support/ScratchFolder.h"

namespace korv {
namespace {

using Bytes8 = std::vector<std::uint8_t>;

// The keys are "k0", "k1", ... in order, because entries.size() is read before each push.
std::vector<WordEntry> Entries(std::initializer_list<std::string> texts) {
  std::vector<WordEntry> entries;
  for (const std::string& text : texts) entries.push_back({"k" + std::to_string(entries.size()), text});
  return entries;
}

using test::ReadBytes;
using test::WriteBytes;

class LanguageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The whole file environment is copied so that TearDown can put it back. Waits become no-ops,
    // and the error log is kept inside the scratch folder.
    saved_ = DefaultFileEnvironment();
    DefaultFileEnvironment().sleep = [](std::chrono::milliseconds) {};
    DefaultFileEnvironment().errorLogPath = folder_ / "FileErrors.txt";
    savedCurrent_ = std::filesystem::current_path();
    // Tests write files by bare name, such as "words.eng", so the scratch folder becomes the
    // current folder. TearDown restores the old one before folder_ is destroyed.
    std::filesystem::current_path(folder_.Path());
  }
  void TearDown() override {
    std::filesystem::current_path(savedCurrent_);
    DefaultFileEnvironment() = saved_;
  }

  // Loads "words" as texts 10.. of a 20-slot table held in folder (or the current folder).
  int Load(CLanguageTable& table, std::optional<std::string> folder = std::nullopt, int count = 5) {
    table.Resize(20);
    return LoadWordFile(table, folder, "words", 10, count);
  }

  test::ScratchFolder folder_;
  FileEnvironment saved_;
  std::filesystem::path savedCurrent_;
};

TEST_F(LanguageTest, WordFileRoundTripAndExactLayout) {
  ASSERT_TRUE(WriteWordFile("words.eng", {{"key", "Open"}, {"", ""}, {"x", "Close"}}));
  Bytes8 bytes = ReadBytes(folder_ / "words.eng");
  // The header is 302 bytes. Each record is 8 fixed bytes plus its key and text: 8+3+4 for
  // key/Open, 8 for the empty pair and 8+1+5 for x/Close.
  ASSERT_EQ(bytes.size(), 302u + 8 + 3 + 4 + 8 + 8 + 1 + 5);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data())), "Velmar Binary Word File");
  EXPECT_EQ(ReadU16(bytes, 300), WordFileHeaderSum(bytes));
  EXPECT_EQ(ReadU16(bytes, 302), 3);
  // The check byte is the byte sum of the key cut to 8 bits: 107+101+121 = 329, stored as 73.
  EXPECT_EQ(bytes[304], static_cast<std::uint8_t>('k' + 'e' + 'y'));
  EXPECT_EQ(ReadU16(bytes, 306), 4);
  EXPECT_EQ(bytes[308], static_cast<std::uint8_t>('O' + 'p' + 'e' + 'n'));

  CLanguageTable table;
  // No default.lan exists, so only English is loaded. Slot 13 lies in the range of 5, but the file
  // has only three records, so it keeps the placeholder like slot 9.
  EXPECT_EQ(Load(table), kWordFileNoLanguage);
  EXPECT_EQ(table.GetText(10), "Open");
  EXPECT_EQ(table.GetText(11), "");
  EXPECT_EQ(table.GetText(12), "Close");
  EXPECT_EQ(table.GetText(13), "*****");
  EXPECT_EQ(table.GetText(9), "*****");
}

TEST_F(LanguageTest, HeaderSumCountsBytesAsSigned) {
  Bytes8 header(302, 0);
  header[0] = 0xFF;  // -1
  header[1] = 0x01;
  header[299] = 0x80;  // -128
  header[300] = 0x7F;  // not part of the sum
  // Worked: bytes 0..299 are summed as signed, so 0xFF counts -1, 0x01 counts +1 and 0x80 counts
  // -128, for a total of -128, which is 65408 as uint16.
  EXPECT_EQ(WordFileHeaderSum(header), static_cast<std::uint16_t>(-128));
  Bytes8 choice(206, 0);
  choice[203] = 0xFE;
  choice[204] = 0x55;
  // 0xFE at 203 counts -2, but 0x55 at 204 is not counted, so the sum stops before offset 204,
  // where writeChoice below stores it.
  EXPECT_EQ(LanguageChoiceSum(choice), -2);
}

TEST_F(LanguageTest, TableLimitsAndEscapes) {
  CLanguageTable table;
  LoadLanguage(table, kProgramWordFiles, "");
  // With no word files anywhere and an empty program folder, the table still has 1058 slots, all
  // holding the placeholder, with zero flags and -1 indexes.
  EXPECT_EQ(table.Count(), 1058);
  for (int n : {-1, 0, 787, 788, 1057, 1058}) EXPECT_EQ(table.GetText(n), "*****") << n;
  EXPECT_EQ(table.Flags(), std::vector<std::uint8_t>(1058, 0));
  EXPECT_EQ(table.Indexes(), std::vector<std::int16_t>(1058, -1));

  struct Case {
    std::string stored, shown;
  } cases[] = {
      {"&File<TAB>Open", "File\tOpen"},
      {"Save && Exit", "Save & Exit"},
      {"A&b&c", "Ab&c"},
      {"A<CR>B", "A\r\nB"},
      {"<TAB><TAB>", "\t\t"},
      {"<CR", "<CR"},
  };
  for (const Case& c : cases) {
    // Stored escapes decode as these cases show: "A&b&c" becomes "Ab&c", so only the first lone &
    // is dropped; && gives one &; <CR> expands to CR LF; an unclosed "<CR" stays as it is.
    table.SetText(c.stored, 5);
    EXPECT_EQ(table.GetText(5), c.shown) << c.stored;
  }
  table.SetText("a\\tb", 6);
  EXPECT_EQ(table.GetText(6), "a\\tb");
  // A backslash followed by t stays literal in GetText; only GetTextWithTabs turns it into a tab.
  EXPECT_EQ(table.GetTextWithTabs(6), "a\tb");
  table.SetText("ignored", 1058);
  table.SetText("ignored", -1);
  // Writes at 1058 and at -1 are ignored rather than growing the table.
  EXPECT_EQ(table.GetText(1058), "*****");
}

TEST_F(LanguageTest, MoreRecordsThanTheRangeStoresOnlyTheRange) {
  ASSERT_TRUE(WriteWordFile("words.eng", Entries({"a", "b", "c", "d"})));
  CLanguageTable table;
  // A count of 2 limits the load to slots 10 and 11, although the file holds four records.
  EXPECT_EQ(Load(table, std::nullopt, 2), kWordFileNoLanguage);
  EXPECT_EQ(table.GetText(11), "b");
  EXPECT_EQ(table.GetText(12), "*****");
}

TEST_F(LanguageTest, DamagedWordFiles) {
  ASSERT_TRUE(WriteWordFile("words.eng", Entries({"one", "two", "three"})));
  ASSERT_TRUE(WriteLanguageChoiceFile("default.lan", {"Deutsch", "deu"}));
  ASSERT_TRUE(WriteWordFile("words.deu", Entries({"eins"})));
  const Bytes8 good = ReadBytes(folder_ / "words.eng");
  // 302 header bytes + 8 + "k0" (2) + "one" (3) = 315. From there, +2 is the key check of record
  // "two", +4 its text length and +6 its text check.
  const std::size_t second = 302 + 8 + 2 + 3;  // record of "two"
  struct Case {
    const char* what;
    std::function<void(Bytes8&)> damage;
    std::vector<std::string> texts;  // 10, 11, 12 afterwards
  } cases[] = {
      {"header check", [](Bytes8& b) { b[100] ^= 1; }, {"*****", "*****", "*****"}},
      {"magic", [](Bytes8& b) { b[0] = 'v'; WriteU16(b, 300, WordFileHeaderSum(b)); },
       {"*****", "*****", "*****"}},
      {"shorter than a header", [](Bytes8& b) { b.resize(301); }, {"*****", "*****", "*****"}},
      {"text check", [&](Bytes8& b) { b[second + 6] ^= 1; }, {"one", "two", "three"}},
      {"key check", [&](Bytes8& b) { b[second + 2] ^= 1; }, {"one", "two", "three"}},
      {"text length past the end", [&](Bytes8& b) { WriteU16(b, second + 4, 60000); },
       {"one", "*****", "*****"}},
      {"record cut short", [](Bytes8& b) { b.resize(b.size() - 2); }, {"one", "two", "*****"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts again from the undamaged bytes, so damage never accumulates. words.deu
    // holds "eins", so seeing "eins" at slot 10 would mean the language file had been read.
    Bytes8 bytes = good;
    c.damage(bytes);
    WriteBytes(folder_ / "words.eng", bytes);
    CLanguageTable table;
    // A damaged English file gives 255, and the language file is then not read.
    EXPECT_EQ(Load(table), kWordFileFailed);
    EXPECT_EQ(table.GetText(10), c.texts[0]);
    EXPECT_EQ(table.GetText(11), c.texts[1]);
    EXPECT_EQ(table.GetText(12), c.texts[2]);
  }
}

TEST_F(LanguageTest, ChosenLanguageReplacesTheEnglishTexts) {
  ASSERT_TRUE(WriteWordFile("words.eng", Entries({"one", "two", "three"})));
  ASSERT_TRUE(WriteWordFile("words.deu", Entries({"eins", "zwei"})));
  ASSERT_TRUE(WriteLanguageChoiceFile("default.lan", {"Deutsch", "deu"}));
  CLanguageTable table;
  // The German file has two records, so slot 12 keeps the English "three": only slots the chosen
  // file fills are replaced.
  EXPECT_EQ(Load(table), kWordFileLoaded);
  EXPECT_EQ(table.GetText(10), "eins");
  EXPECT_EQ(table.GetText(11), "zwei");
  EXPECT_EQ(table.GetText(12), "three");

  std::string name, extension;
  ASSERT_TRUE(table.ReadLanguageChoice(name, extension));
  EXPECT_EQ(name, "Deutsch");
  EXPECT_EQ(extension, "deu");
  EXPECT_EQ(table.GetLanguageFileName(), "default.lan");
  // A table built with a folder looks for its choice file inside that folder.
  EXPECT_EQ(CLanguageTable(std::string("lang")).GetLanguageFileName(), "lang/default.lan");
}

TEST_F(LanguageTest, LanguageChoices) {
  ASSERT_TRUE(WriteWordFile("words.eng", Entries({"one"})));
  ASSERT_TRUE(WriteWordFile("words.deu", Entries({"eins"})));
  ASSERT_TRUE(WriteWordFile("words.", Entries({"dot"})));

  auto writeChoice = [&](const std::string& extension, bool fixCheck = true) {
    // A choice record is 206 bytes: the extension starts at 200, and the signed 16-bit check sits
    // at 204.
    Bytes8 record(206, 0);
    std::copy(extension.begin(), extension.end(), record.begin() + 200);
    if (fixCheck) WriteI16(record, 204, LanguageChoiceSum(record));
    WriteBytes(folder_ / "default.lan", record);
  };
  // 254 means default.lan is missing or rejected, 255 means the choice was accepted but
  // words.<extension> is missing, and 0 means the chosen texts were loaded. Since "words." exists,
  // the empty extension gets 254 from the check on the choice itself.
  struct Case {
    const char* what;
    std::function<void()> prepare;
    int result;
    std::string text;
  } cases[] = {
      {"no default.lan", [&] { std::filesystem::remove(folder_ / "default.lan"); }, 254, "one"},
      {"valid", [&] { writeChoice("deu"); }, 0, "eins"},
      {"upper-case and digits are letters and digits", [&] { writeChoice("D3U"); }, 255, "one"},
      {"check wrong", [&] { writeChoice("deu", false); }, 254, "one"},
      {"short file", [&] { WriteBytes(folder_ / "default.lan", Bytes8(205, 0)); }, 254, "one"},
      {"empty extension", [&] { writeChoice(""); }, 254, "one"},
      {"path in the extension", [&] { writeChoice("/.."); }, 254, "one"},
      {"dot in the extension", [&] { writeChoice("e.g"); }, 254, "one"},
      {"four characters, no terminator", [&] { writeChoice("deuu"); }, 254, "one"},
      {"language file missing", [&] { writeChoice("fra"); }, 255, "one"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every prepare step removes or overwrites default.lan, so no case depends on the file an
    // earlier case left behind.
    c.prepare();
    CLanguageTable table;
    EXPECT_EQ(Load(table), c.result);
    EXPECT_EQ(table.GetText(10), c.text);
  }
}

// The places searched: the table's folder, the current folder, then the program's folder, which
// then becomes the current folder.
TEST_F(LanguageTest, FolderFallBack) {
  const std::string table = folder_ / "table", current = folder_ / "current",
                    program = folder_ / "program";
  for (const std::string& f : {table, current, program}) std::filesystem::create_directory(f);
  ASSERT_TRUE(WriteWordFile(program + "/alinword.eng", Entries({"program alin"})));
  ASSERT_TRUE(WriteWordFile(program + "/gnrlword.eng", Entries({"program gnrl"})));
  ASSERT_TRUE(WriteLanguageChoiceFile(program + "/default.lan", {"Deutsch", "deu"}));
  ASSERT_TRUE(WriteWordFile(program + "/alinword.deu", Entries({"Programm alin"})));
  std::filesystem::current_path(current);

  {
    // No table folder and an empty program folder: nothing is found, slot 788 keeps the
    // placeholder, and the current folder is unchanged.
    CLanguageTable nowhere;
    LoadLanguage(nowhere, kProgramWordFiles, "");
    EXPECT_EQ(nowhere.GetText(788), "*****");
    EXPECT_EQ(std::filesystem::current_path(), current);
  }
  {
    ASSERT_TRUE(WriteWordFile(table + "/gnrlword.eng", Entries({"table gnrl"})));
    ASSERT_TRUE(WriteWordFile(current + "/alinword.eng", Entries({"current alin"})));
    CLanguageTable withFolder(table);
    // gnrlword comes from the table folder ahead of the current folder, and alinword from the
    // current folder ahead of the program folder. In these files, slot 0 holds the first gnrlword
    // text and slot 788 the first alinword text.
    LoadLanguage(withFolder, kProgramWordFiles, program);
    EXPECT_EQ(withFolder.GetText(788), "current alin");
    EXPECT_EQ(withFolder.GetText(0), "table gnrl");
    EXPECT_EQ(std::filesystem::current_path(), current);
    // Removed, so the next block finds alinword only in the program folder.
    std::filesystem::remove(current + "/alinword.eng");
  }
  {
    CLanguageTable fromProgram;
    // Found only in the program folder, which becomes current. Its default.lan picks deu:
    // alinword.deu replaces the English text, while gnrlword has no .deu and stays English.
    LoadLanguage(fromProgram, kProgramWordFiles, program);
    EXPECT_EQ(std::filesystem::current_path(), program);
    EXPECT_EQ(fromProgram.GetText(788), "Programm alin");  // default.lan of the program folder
    EXPECT_EQ(fromProgram.GetText(0), "program gnrl");
  }
}

TEST_F(LanguageTest, WriterRefusesTextsTooLongForTheirField) {
  // A text of 65536 bytes does not fit the 16-bit length field, so nothing is written; 65535, the
  // largest value, loads back whole.
  EXPECT_FALSE(WriteWordFile("words.eng", {{"k", std::string(65536, 'x')}}));
  EXPECT_FALSE(std::filesystem::exists(folder_ / "words.eng"));
  EXPECT_TRUE(WriteWordFile("words.eng", {{"k", std::string(65535, 'x')}}));
  CLanguageTable table;
  EXPECT_EQ(Load(table), kWordFileNoLanguage);
  EXPECT_EQ(table.GetText(10).size(), 65535u);
}

}  // namespace
}  // namespace korv
