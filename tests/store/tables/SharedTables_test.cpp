/*
 * Checks small shared helpers: hex digit pairs to a byte, baud rates from codes, string
 * duplication for null, empty and normal text, the version text and a constructor helper that
 * hands its pointer back.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "store/tables/BaudCodes.h"
#include "store/tables/HexPairTable.h"
#include "store/files/NoOpConstructor.h"
#include "store/files/StrDup.h"
#include "store/tables/VersionText.h"

namespace korv {
namespace {

TEST(HexPairTable, PairsToBytes) {
  struct Case {
    char c1, c2;
    int value;
  } cases[] = {
      {'4', '2', 0x42}, {'a', 'F', 0xAF}, {'G', '1', 0x01}, {'f', 'f', 0xFF},
      {'0', '0', 0x00}, {'9', 'z', 0x90}, {'\xC0', 'A', 0x0A}, {'\0', '\0', 0},
  };
  CHexPairTable table;
  // A character that is not a hex digit counts as 0 in its half: 'G','1' gives 0x01 and '9','z'
  // gives 0x90. Case does not matter: 'a','F' gives 0xAF.
  for (const Case& c : cases) EXPECT_EQ(table.Value(c.c1, c.c2), c.value) << c.c1 << c.c2;
  EXPECT_EQ(CHexPairTable::High('B'), 0xB0);
  EXPECT_EQ(CHexPairTable::Low('b'), 0x0B);
}

TEST(BaudFromCode, EveryCodeHasARate) {
  const int expected[] = {300, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400, 300};
  // Codes 0 to 9 rise from 300 to 230400; code 10 and code 255 both fall back to 300.
  for (int code = 0; code <= 10; ++code) EXPECT_EQ(BaudFromCode(static_cast<std::uint8_t>(code)), expected[code]);
  EXPECT_EQ(BaudFromCode(255), 300);
}

TEST(StrDup, NullEmptyAndText) {
  EXPECT_EQ(StrDup(nullptr), nullptr);
  const char* empty = "";
  auto copy = StrDup(empty);
  ASSERT_NE(copy, nullptr);
  // Even an empty string is copied into new storage rather than handed back as the same pointer.
  EXPECT_NE(copy.get(), empty);
  EXPECT_EQ(copy[0], '\0');
  auto text = StrDup("COM3");
  EXPECT_STREQ(text.get(), "COM3");
}

TEST(SmallHelpers, VersionAndNoOp) {
  EXPECT_STREQ(GetVersionText(), "V4.84");
  int x = 0;
  EXPECT_EQ(NoOpConstructor(&x), &x);
}

}  // namespace
}  // namespace korv
