// The phone book's and the settings' e-mail addresses are taken as one plain address each or not
// at all: whatever could ride along into the SMTP envelope makes the whole text no address.

#include "store/exports/MailAddress.h"

#include <gtest/gtest.h>

namespace korv {
namespace {

// The address is the exact text SingleMailAddress must return, so trimming and taking the address
// out of angle brackets are checked as well.
struct AddressCase {
  const char* text;
  const char* address;  // nullptr: refused
};

TEST(SingleMailAddress, TakesOnePlainAddressAndRefusesAnythingElse) {
  // An address is accepted bare, with blanks around it, or as one bracketed address after a
  // display name; the display name may hold non-ASCII bytes but the address may not. Refused are
  // blanks, commas, semicolons or line breaks inside the text, a repeated @, dots doubled or at
  // either end of the local part, hyphens at the ends of a domain label, address literals, quoted
  // local parts, and brackets without a match.
  const AddressCase cases[] = {
      {"duty@example.test", "duty@example.test"},
      {"  duty@example.test\t", "duty@example.test"},
      {"Duty.Officer+alarms@mail.example-water.test", "Duty.Officer+alarms@mail.example-water.test"},
      {"o'brien!#$%&*/=?^_`{|}~-@example.test", "o'brien!#$%&*/=?^_`{|}~-@example.test"},
      {"ops@localhost", "ops@localhost"},
      {"Duty Officer <duty@example.test>", "duty@example.test"},
      {"M\xFCller <m@example.test>", "m@example.test"},
      {"<duty@example.test>", "duty@example.test"},
      {"", nullptr},
      {"duty", nullptr},
      {"@example.test", nullptr},
      {"duty@", nullptr},
      {"duty@example.test> NOTIFY=SUCCESS", nullptr},
      {"duty@example.test NOTIFY=SUCCESS", nullptr},
      {"duty@example.test,spy@evil.test", nullptr},
      {"duty@example.test;spy@evil.test", nullptr},
      {"duty @example.test", nullptr},
      {"duty@example.test\r\nRCPT TO:<spy@evil.test>", nullptr},
      {"duty@exa\x01mple.test", nullptr},
      {"d\xFCty@example.test", nullptr},
      {"duty@@example.test", nullptr},
      {"duty@spy@example.test", nullptr},
      {".duty@example.test", nullptr},
      {"du..ty@example.test", nullptr},
      {"duty.@example.test", nullptr},
      {"duty@example..test", nullptr},
      {"duty@-example.test", nullptr},
      {"duty@example-.test", nullptr},
      {"duty@[127.0.0.1]", nullptr},
      {"\"duty officer\"@example.test", nullptr},
      {"Duty <duty@example.test> <spy@evil.test>", nullptr},
      {"Duty, Ops <duty@example.test>", nullptr},
      {"a@b.test <duty@example.test>", nullptr},
      {"duty@example.test>", nullptr},
      {"<duty@example.test", nullptr},
  };
  for (const AddressCase& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<std::string> address = SingleMailAddress(c.text);
    if (c.address) {
      ASSERT_TRUE(address.has_value());
      EXPECT_EQ(*address, c.address);
    } else {
      // Google Test evaluates the streamed value only when the check fails, that is only when an
      // address came back, so the dereference always has a value.
      EXPECT_FALSE(address.has_value()) << *address;
    }
  }
}

// 64 is the longest local part taken and 63 the longest domain label; one character more in either
// is refused.
TEST(SingleMailAddress, KeepsToTheLengthsOfAnAddress) {
  EXPECT_TRUE(SingleMailAddress(std::string(64, 'a') + "@example.test"));
  EXPECT_FALSE(SingleMailAddress(std::string(65, 'a') + "@example.test"));
  EXPECT_TRUE(SingleMailAddress("a@" + std::string(63, 'b') + ".test"));
  EXPECT_FALSE(SingleMailAddress("a@" + std::string(64, 'b') + ".test"));
}

}  // namespace
}  // namespace korv
