/*
 * Tests three lookups. Phone matching compares the last N characters of a sender with either site
 * phone, or whole texts when N is zero or negative or longer than a text. Sensor type names come
 * from language texts for built-in types and from a tagged file per type above 100, with one
 * fallback text otherwise. A site passes the forward-office check when offices are off or no list
 * is given, and otherwise only when a flagged office is enabled and has a text.
 */
#include <gtest/gtest.h>

#include "store/exports/OfficeList.h"
#include "store/sites/SensorTypeName.h"
#include "store/sites/SiteOffices.h"
#include "store/sites/SitePhoneMatch.h"
#include "store/files/TaggedFile.h"
#include "store/support/ScratchFolder.h"
#include "store/support/SiteFixtures.h"

namespace korv {
namespace {

using test::MakeSite;
using test::ScratchFolder;
using test::TestSiteSettings;

// One case: digit count, sender, the site's two phones and the expected overall answer.
struct PhoneCase {
  int digits;
  const char* sender;
  const char* phone1;
  const char* phone2;
  bool matches;
};

TEST(PhoneMatch, LastDigitsOfTheSenderAgainstEitherPhone) {
  const PhoneCase cases[] = {
      {9, "+447700123456", "700123456", "", true},   // 13 digits, last nine agree
      {10, "+447700123456", "700123456", "", false},  // ten compared: "7700123456" against the whole
      {9, "07700123456", "", "0044 7700123457", false},
      {9, "07700123456", "", "+447700123456", true},  // phone2
      {9, "123", "123", "", true},                    // shorter than N: whole texts
      {9, "123", "0123", "", false},
      {9, "", "123456789", "123456789", false},       // an empty sender matches nothing
      {9, "123456789", "", "", false},                // a site without phones
      {0, "5551234", "9991234", "", false},           // no digit count: whole numbers
      {0, "5551234", "5551234", "", true},
      {-3, "5551234", "1234", "", false},
      {4, "ab1234", "AB1234", "", true},              // only the last four count
      {7, "xab1234", "XAB1234", "", false},           // case counts
  };
  for (const PhoneCase& c : cases) {
    // The sender is passed as both the first and the second sender, so Any reflects either.
    EXPECT_EQ(PhoneNumbersMatch(c.digits, c.sender, c.sender, c.phone1, c.phone2).Any(), c.matches)
        << c.digits << " " << c.sender << " " << c.phone1 << " " << c.phone2;
  }
}

TEST(PhoneMatch, ReportsWhichPairMatched) {
  // The first sender's last four digits equal phone1 only, so only aPhone1 is set.
  PhoneMatchResult r = PhoneNumbersMatch(4, "991111", "", "1111", "2222");
  EXPECT_TRUE(r.aPhone1);
  EXPECT_FALSE(r.aPhone2);
  EXPECT_FALSE(r.bPhone1);
  EXPECT_FALSE(r.bPhone2);
  // The second sender's last four digits equal phone2, setting bPhone2 and leaving the first
  // sender's flags clear.
  r = PhoneNumbersMatch(4, "", "882222", "1111", "2222");
  EXPECT_TRUE(r.bPhone2);
  EXPECT_FALSE(r.aPhone1);
}

TEST(PhoneMatch, SitePhoneUsesTheSettingsDigits) {
  SiteSettings s = TestSiteSettings();
  s.phoneDigits = 9;
  // MatchSitePhone takes its digit count from settings: nine trailing digits agree, ten do not.
  EXPECT_TRUE(MatchSitePhone("+447700123456", "+447700123456", "700123456", "", s).Any());
  s.phoneDigits = 10;
  EXPECT_FALSE(MatchSitePhone("+447700123456", "+447700123456", "700123456", "", s).Any());
}

TEST(SensorTypeNames, BuiltInTypesAreLanguageTexts) {
  SiteSettings s = TestSiteSettings();
  // Known types each map to their own text; zero, negative and out-of-range types share one
  // fallback text.
  const std::pair<int, const char*> cases[] = {{1, "Text 60"},  {19, "Text 78"},   {20, "Text 79"},
                                               {25, "Text 84"}, {26, "Text 764"},  {28, "Text 766"},
                                               {0, "Text 86"},  {-5, "Text 86"},   {29, "Text 86"},
                                               {100, "Text 86"}};
  for (auto [type, text] : cases) EXPECT_EQ(GetSensorTypeName(type, s), text) << type;
}

TEST(SensorTypeNames, TypesAbove100ComeFromTheirFile) {
  ScratchFolder dir;
  SiteSettings s = TestSiteSettings();
  s.exportBaseFolder = dir.Path();
  std::string name(32, 'P');
  TaggedItem item{6, 128, name.data(), 1, 32, 0, nullptr};
  ASSERT_TRUE(WriteTaggedRecords(dir / "S0101001.SOR", &item, 0));
  // The 32 stored characters come back cut to 29.
  EXPECT_EQ(GetSensorTypeName(101, s), std::string(29, 'P'));
  // Type 102 has no file and 103's file is not tagged; both give the fallback text.
  EXPECT_EQ(GetSensorTypeName(102, s), "Text 86");  // no file
  dir.Write("S0103001.SOR", "not a tagged file at all");
  EXPECT_EQ(GetSensorTypeName(103, s), "Text 86");
}

class ForwardOffices : public ::testing::Test {
 protected:
  ScratchFolder dir;
  SiteSettings settings = TestSiteSettings();
  std::unique_ptr<SiteRecord> site = MakeSite(settings, "ABCD123");
};

TEST_F(ForwardOffices, EverySitePassesWhenOfficesAreOff) {
  COfficeList offices(dir.Path());
  // With offices off every site passes, even against an empty list.
  settings.useOffices = 0;
  EXPECT_TRUE(SiteHasForwardOffice(*site, &offices, settings));
  settings.useOffices = 1;
  // With offices on but no list given, the site still passes.
  EXPECT_TRUE(SiteHasForwardOffice(*site, nullptr, settings));
}

TEST_F(ForwardOffices, AnEnabledFlaggedOfficeMustHaveAText) {
  settings.useOffices = 1;
  (*site)[SiteField::officeFlags + 2] = 1;
  {
    COfficeList empty(dir.Path());
    // A flagged office fails when the list holds no text for it.
    EXPECT_FALSE(SiteHasForwardOffice(*site, &empty, settings));
  }
  // Office 0 has no text in either field, office 1 in the first field and office 2 in the second.
  ASSERT_TRUE(WriteOfficeList(dir.Path(), {{"", ""}, {"North", ""}, {"", "South office"}}));
  COfficeList offices(dir.Path());
  EXPECT_TRUE(SiteHasForwardOffice(*site, &offices, settings));
  settings.officeEnabled[2] = 0;
  // Disabling the flagged office fails the check even though it has a text.
  EXPECT_FALSE(SiteHasForwardOffice(*site, &offices, settings));
  settings.officeEnabled[2] = 1;
  (*site)[SiteField::officeFlags + 2] = 0;
  (*site)[SiteField::officeFlags + 1] = 1;
  // Office 1 passes on its first-field text alone.
  EXPECT_TRUE(SiteHasForwardOffice(*site, &offices, settings));
  (*site)[SiteField::officeFlags + 1] = 0;
  (*site)[SiteField::officeFlags + 0] = 1;
  // Office 0 is enabled and flagged but has no text, so the site fails.
  EXPECT_FALSE(SiteHasForwardOffice(*site, &offices, settings));
}

}  // namespace
}  // namespace korv
