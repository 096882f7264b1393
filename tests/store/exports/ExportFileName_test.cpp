/*
 * Checks that BuildExportFileName turns an export kind, variant, site id, times and texts into a
 * file name of a fixed pattern, with the settings giving the id padding and the prefix letters.
 * Args gives every request the same three times, so each expected name depends only on the kind,
 * variant, number and the texts a test sets. Some cases show the builder writing cleaned values
 * back into the request it is given, and kind 33 keeps a counter from one call to the next, so the
 * order of calls matters there. The last test checks that no outside text brings a folder
 * separator, a double dot or a control byte into a name.
 */
#include "store/exports/ExportFileName.h"

#include "store/settings/AppSettings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korv {
namespace {

constexpr ProgramSeconds kMarch9 = 1773065225;   // 2026-03-09 14:07:05
constexpr ProgramSeconds kFeb1 = 1548979200;     // 2019-02-01 00:00:00
// These two stamps fall on either side of the two-digit year fifty; the stamp test expects the
// first to print with a 20 century and the second with a 19 century.
constexpr ProgramSeconds kJune2049 = 2506118400;
constexpr ProgramSeconds kJune2050 = 2537654400;

// The default id has seven characters. Several kinds keep only its last three, which is why many
// expected names end in 345, while other kinds use the whole id.
ExportNameArgs Args(int kind, int variant = 0, std::string siteId = "AB12345") {
  ExportNameArgs a;
  a.exportKind = kind;
  a.variant = variant;
  a.siteId = std::move(siteId);
  a.time1 = kFeb1;
  a.time2 = kMarch9;
  a.time3 = kMarch9;
  return a;
}

// The request is taken by value, so the cleaned fields the builder writes back are lost here; the
// tests that check that write-back call BuildExportFileName directly.
std::string Name(ExportNameArgs a, ExportNameSettings s = {}) { return BuildExportFileName(a, s); }

// number is printed as three digits where a kind uses it, so 7 gives .007. For kind 19, zero and
// negative numbers are left out of the name.
struct KindCase {
  int kind;
  int variant;
  int number;
  const char* expected;
};

TEST(ExportFileName, EveryKindWithFixedTimes) {
  // Kinds with no name rule, here 4, 7, 8, 36 and -1, give the text Unknown rather than an empty
  // name.
  const std::vector<KindCase> cases = {
      {0, 1, 0, "P0ALL345.PRN"},   {0, 0, 0, "F0ALL345.PRN"},   {1, 1, 0, "P0SUM345.PRN"},
      {2, 0, 0, "F0SUM345.PRN"},   {3, 0, 0, "B0002345.BIN"},   {5, 2, 0, "QORF2345.PRN"},
      {5, 1, 0, "QORP2345.PRN"},   {6, 0, 0, "BRNE2345.PRN"},   {9, 1, 0, "P0PRG345.PRN"},
      {11, 1, 0, "PA002345.PRN"},  {11, 0, 0, "FA002345.PRN"},  {12, 1, 0, "PMIN2345.PRN"},
      {12, 2, 0, "FMIN2345.PRN"},  {13, 0, 0, "DAB12345.SMD"},  {14, 0, 0, "AAB12345.TXT"},
      {15, 0, 0, "SAB12345.ZLT"},  {16, 0, 0, "AB12345.CSV"},   {17, 0, 0, "AB12345.CSV"},
      {18, 0, 7, "SAB12345.007"},  {19, 0, 0, "XJAB12345-AI-20260309-140705.ZLT"},
      {19, 0, -2, "XJAB12345-AI-20260309-140705.ZLT"},            {19, 0, 3, "XJAB12345-AI3-20260309-140705.ZLT"},
      {22, 0, 0, "FLOWSURVEY.txt"}, {23, 0, 0, "AAB12345.CSV"}, {24, 0, 0, "AAB12345.XLS"},
      {25, 0, 0, "AAB12345.CSV"},  {34, 0, 0, "AAB12345.CSV"},  {35, 0, 0, "AAB12345.CSV"},
      {28, 0, 0, "SummaryReport_01022019.csv"},                   {29, 0, 12, "MAB12345.012"},
      {30, 0, 5, "SAB12345-260309140705.005"},
      {4, 0, 0, "Unknown"},        {7, 0, 0, "Unknown"},        {8, 0, 0, "Unknown"},
      {36, 0, 0, "Unknown"},       {-1, 0, 0, "Unknown"},
  };
  for (const KindCase& c : cases) {
    // Args has no parameter for number, so it is set afterwards.
    ExportNameArgs a = Args(c.kind, c.variant);
    a.number = c.number;
    EXPECT_EQ(Name(a), c.expected) << "kind " << c.kind << " variant " << c.variant;
  }
}

TEST(ExportFileName, KindsWithTextsAndDayNumbers) {
  // Kind 27 builds the name from the site id, a letter chosen by the variant (A for 1, D for 0),
  // dayNumber and the day and month of the fixed stamp.
  ExportNameArgs a = Args(27, 1);
  a.dayNumber = 3;
  EXPECT_EQ(Name(a), "AB12345 A3 09-03.csv");
  a.variant = 0;
  EXPECT_EQ(Name(a), "AB12345 D3 09-03.csv");

  a = Args(31);
  a.text2 = "PUMP";
  EXPECT_EQ(Name(a), "SPUMP-260309140705.csv");

  // Kind 21 left-pads text1 with zeros to nine characters and cuts text2 to nine. text3 is added,
  // also zero-padded to nine, only when it is set.
  a = Args(21);
  a.text1 = "12";
  a.text2 = "ABCDEFGHIJK";
  EXPECT_EQ(Name(a), "000000012 ABCDEFGHI.txt");
  a.text3 = "x";
  EXPECT_EQ(Name(a), "000000012 ABCDEFGHI 00000000x.txt");
}

TEST(ExportFileName, StampYearsBelowFiftyAreThisCentury) {
  ExportNameArgs a = Args(19);
  a.time2 = kJune2049;
  EXPECT_EQ(Name(a), "XJAB12345-AI-20490601-000000.ZLT");
  a.time2 = kJune2050;
  EXPECT_EQ(Name(a), "XJAB12345-AI-19500601-000000.ZLT");
}

TEST(ExportFileName, ShortIdsArePaddedByTheSettingLongOnesKeepTheirEnd) {
  // The first member picks the padding for short ids: 0 pads with underscores and 1 with zeros.
  // The second member holds the two prefix letters.
  ExportNameSettings underscore{0, {}}, zero{1, {}};
  EXPECT_EQ(Name(Args(13, 0, "12345"), underscore), "D__12345.SMD");
  // Kind 16 pads with zeros under either setting, unlike kind 13.
  EXPECT_EQ(Name(Args(16, 0, "12345"), underscore), "0012345.CSV");
  EXPECT_EQ(Name(Args(13, 0, "12345"), zero), "D0012345.SMD");
  EXPECT_EQ(Name(Args(16, 0, "12345"), zero), "0012345.CSV");
  // Under setting 1, underscores already in the id also become zeros.
  EXPECT_EQ(Name(Args(16, 0, "_1_2345"), zero), "0102345.CSV");
  // An id longer than seven characters keeps its last seven.
  EXPECT_EQ(Name(Args(13, 0, "XYZ1234567")), "D1234567.SMD");
  EXPECT_EQ(Name(Args(0, 1, "12")), "P0ALL12.PRN");
  // An empty id leaves its places out of the name instead of padding them.
  EXPECT_EQ(Name(Args(3, 0, "")), "B000.BIN");
}

TEST(ExportFileName, ProgramSettingsGiveThePaddingAndPrefix) {
  // This writes into the program's shared settings record. ExportNameSettingsFrom reads the
  // padding and prefix out of it, so it must be called after these writes.
  SettingsRecord& record = AppSettings().GetRecord();
  SetSettingU8(record, SettingsField::exportIdPadding, 1);
  WriteRaw(FieldBytes(record, SettingsField::exportPrefixChars), 0, ConstBytes(reinterpret_cast<const std::uint8_t*>("ZY"), 2));
  ExportNameArgs a = Args(10, 0, "12345");
  // Kind 10 starts with the two prefix letters and then the last three characters of the id.
  EXPECT_EQ(BuildExportFileName(a, ExportNameSettingsFrom(record)), "ZY345010.219");
  a = Args(13, 0, "12345");
  EXPECT_EQ(BuildExportFileName(a, ExportNameSettingsFrom(record)), "D0012345.SMD");
}

TEST(ExportFileName, DatedPrefixNameIsCompletedFromTheSettings) {
  ExportNameArgs a = Args(10, 0, "XY123");
  a.prefixChars = {'A', 'W'};
  EXPECT_EQ(BuildExportFileName(a, {}), "AW123010.219");
  // A zero letter in prefixChars is filled from the settings' prefix at the same place, and the
  // completed pair is written back into the request.
  a.prefixChars = {'\0', 'W'};
  EXPECT_EQ(BuildExportFileName(a, {0, {'K', 'Q'}}), "KW123010.219");
  EXPECT_EQ(a.prefixChars, (std::array<char, 2>{'K', 'W'}));
}

TEST(ExportFileName, SummaryCharsAndLabelAreCleanedInPlace) {
  // Summary chars are cleaned in place. In these cases a space or tab becomes an underscore, while
  // # and NUL become 0.
  ExportNameArgs a = Args(20);
  a.sumChars = {'a', ' ', '#'};
  EXPECT_EQ(BuildExportFileName(a, {}), "SUMAa_0.txt");
  EXPECT_EQ(a.sumChars, (std::array<char, 3>{'a', '_', '0'}));
  a.exportKind = 26;
  a.sumChars = {'\0', '9', '\t'};
  EXPECT_EQ(BuildExportFileName(a, {}), "SUMA09_.txt");

  a = Args(32, 0, "12345");
  // The label is upper-cased, and the space, angle brackets and dot each become an underscore. A
  // leading underscore is kept, and the cleaned label is stored back in the request.
  a.label = "_my label<x>.y";
  EXPECT_EQ(BuildExportFileName(a, {}), "12345_MY_LABEL_X__Y_(2026-03-09_14h-07m-05s).csv");
  EXPECT_EQ(a.label, "_MY_LABEL_X__Y");
}

TEST(ExportFileName, CounterOfKind33WrapsAfter9999) {
  ExportNameArgs a = Args(33);
  a.codeChars = {'A', 'B'};
  // The four counter digits follow the nineteen-character fixed start: WFQ, the two code chars and
  // the fourteen-digit stamp.
  auto counterOf = [](const std::string& name) { return std::stoi(name.substr(19, 4)); };
  std::string first = Name(a);
  EXPECT_EQ(first.substr(0, 19), "WFQAB20260309140705");
  EXPECT_EQ(first.substr(23), ".KVX");
  int previous = counterOf(first);
  bool wrapped = false;
  // 10000 further calls run through a whole four-digit cycle from wherever the shared counter
  // began, so a wrap from 9999 to 0 must be seen.
  for (int i = 0; i < 10000; ++i) {
    int counter = counterOf(Name(a));
    if (previous == 9999) {
      EXPECT_EQ(counter, 0);
      wrapped = true;
    } else {
      ASSERT_EQ(counter, previous + 1);
    }
    previous = counter;
  }
  EXPECT_TRUE(wrapped);
}

TEST(ExportFileName, OutsideTextsNeverChooseAFolder) {
  // These texts carry separators of both kinds, parent-folder dots and line breaks.
  const std::vector<std::string> hostile = {"../../etc", "..\\..\\win", "a/b", "..", "x\ny\r", "..."};
  for (const std::string& text : hostile) {
    // Each request takes the text through another field. It goes through the site id for the first
    // four, then the label, the three texts, text2, the code chars and the prefix chars.
    std::vector<ExportNameArgs> requests = {Args(19, 0, text), Args(13, 0, text), Args(0, 1, text),
                                            Args(32, 0, text), Args(21), Args(31), Args(33), Args(10)};
    requests[3].label = text;
    requests[4].text1 = requests[4].text2 = text;
    requests[4].text3 = text;
    requests[5].text2 = text;
    requests[6].codeChars = {'/', '\\'};
    requests[7].prefixChars = {'/', '\n'};
    for (ExportNameArgs& a : requests) {
      std::string name = BuildExportFileName(a, {});
      SCOPED_TRACE("kind " + std::to_string(a.exportKind) + ": " + name);
      EXPECT_EQ(name.find('/'), std::string::npos);
      EXPECT_EQ(name.find('\\'), std::string::npos);
      EXPECT_EQ(name.find(".."), std::string::npos);
      for (char c : name) EXPECT_GE(static_cast<unsigned char>(c), 0x20);
    }
  }
  // Each slash, backslash and control byte, and each dot of a double dot, becomes an underscore,
  // while single dots stay.
  EXPECT_EQ(SafeFileNameText("../a.b/c..d\\e\x01"), "___a.b_c__d_e_");
}

}  // namespace
}  // namespace korv
