/*
 * Checks the office list and phone book readers over files in a data folder. COfficeList reads a
 * fixed table when it is made and again on Load, and a missing file leaves its entries empty.
 * CPhoneBook joins a number record and an address record into fixed-width rows, each of which can
 * be read whole or by field. Out-of-range indexes read as absent or empty rather than failing.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/settings/AppSettings.h"
#include "store/exports/OfficeList.h"
#include "store/exports/PhoneBook.h"
#include "store/files/TaggedFile.h"
#include "store/support/ScratchFolder.h"

namespace korv {
namespace {

using test::ScratchFolder;

TEST(OfficeList, MissingFileMeansNoOffice) {
  ScratchFolder dir;
  COfficeList offices(dir.Path());
  for (int i : {0, 99}) EXPECT_FALSE(offices.IsOfficePresent(i));
  // With no file, Entries still has its full size of 6000.
  EXPECT_EQ(offices.Entries().size(), 6000u);
}

TEST(OfficeList, AnOfficeIsPresentWhenEitherTextIsSet) {
  ScratchFolder dir;
  // Entry 4 is never written, and -1 and 100 fall outside the office range, so each of them reads
  // as absent.
  ASSERT_TRUE(WriteOfficeList(dir.Path(), {{"NORTH", "North depot"}, {"", ""}, {"", "Only long"}, {"S", ""}}));
  COfficeList offices(dir.Path());
  EXPECT_EQ(offices.OfficeText1(0), "NORTH");
  EXPECT_EQ(offices.OfficeText2(0), "North depot");
  EXPECT_TRUE(offices.IsOfficePresent(0));
  EXPECT_FALSE(offices.IsOfficePresent(1));
  EXPECT_TRUE(offices.IsOfficePresent(2));
  EXPECT_TRUE(offices.IsOfficePresent(3));
  EXPECT_FALSE(offices.IsOfficePresent(4));
  EXPECT_FALSE(offices.IsOfficePresent(-1));
  EXPECT_FALSE(offices.IsOfficePresent(100));
}

TEST(OfficeList, ReloadEmptiesWhatTheFileNoLongerHolds) {
  ScratchFolder dir;
  ASSERT_TRUE(WriteOfficeList(dir.Path(), {{"A", "a"}}));
  COfficeList offices(dir.Path());
  // This removes the file WriteOfficeList wrote. Load must then clear the old entry instead of
  // keeping it.
  std::remove((dir / "officena.mes").c_str());
  offices.Load();
  EXPECT_FALSE(offices.IsOfficePresent(0));
}

TEST(PhoneBook, RowsJoinNumbersAndAddresses) {
  ScratchFolder dir;
  ASSERT_TRUE(WritePhoneBook(dir.Path(), {{"0123456", "Night shift", "night@example.org"}, {}, {"999", "", ""}}));
  CPhoneBook book(dir.Path());
  EXPECT_EQ(book.Phone(0), "0123456");
  EXPECT_EQ(book.ContactText(0), "Night shift");
  EXPECT_EQ(book.Email(0), "night@example.org");
  EXPECT_EQ(book.Phone(2), "999");
  EXPECT_EQ(book.Email(2), "");
  // Each row is 150 bytes, and the address starts at byte 90, which holds the first letter of
  // night@.
  EXPECT_EQ(book.Row(0).size(), 150u);
  EXPECT_EQ(book.Row(0)[90], 'n');
}

TEST(PhoneBook, OnlyTheNumberRecordLeavesEveryAddressEmpty) {
  ScratchFolder dir;
  // Two 90-byte rows, with the number at byte 0 of a row and the contact text at byte 30. There is
  // no address record.
  std::vector<std::uint8_t> numbers(90 * 2, 0);  // a shorter record: two rows only
  numbers[0] = '1';
  numbers[30] = 'c';
  numbers[90] = '2';
  TaggedItem item{'T', 0, numbers.data(), 1, static_cast<std::int32_t>(numbers.size()), 0, nullptr};
  ASSERT_TRUE(WriteTaggedRecords(dir / "qzphoneb.ook", &item, 0));
  CPhoneBook book(dir.Path());
  EXPECT_EQ(book.Phone(0), "1");
  EXPECT_EQ(book.ContactText(0), "c");
  EXPECT_EQ(book.Phone(1), "2");
  // Row 2 lies past the short record and reads as empty. Email is empty for every row, including
  // 199, the last row that Row accepts.
  EXPECT_EQ(book.Phone(2), "");
  for (int i : {0, 1, 199}) EXPECT_EQ(book.Email(i), "");
}

TEST(PhoneBook, RowIndexFromASiteIsCheckedAndMissingFileIsEmpty) {
  ScratchFolder dir;
  CPhoneBook book(dir.Path());
  EXPECT_EQ(book.Phone(0), "");
  EXPECT_TRUE(book.Row(200).empty());
  EXPECT_TRUE(book.Row(-1).empty());
  EXPECT_EQ(book.Email(255), "");
}

TEST(PhoneBook, ReadsTheProgramsDataFolderWhenGivenIt) {
  ScratchFolder dir;
  ASSERT_TRUE(WritePhoneBook(dir.Path(), {{"555", "", "a@b.example"}}));
  // Points the shared settings' data folder at the scratch folder, so GetDataFolder returns that
  // folder.
  SetSettingText(AppSettings().GetRecord(), SettingsField::dataFolder, dir.Path());
  CPhoneBook book(AppSettings().GetDataFolder());
  EXPECT_EQ(book.Phone(0), "555");
  EXPECT_EQ(book.Email(0), "a@b.example");
}

}  // namespace
}  // namespace korv
