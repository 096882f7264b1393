#pragma once
// Matching a message sender's number against a site's phone numbers by their last digits.

#include <string_view>

#include "store/sites/SiteSettings.h"

namespace korv {

struct PhoneMatchResult {
  bool aPhone1 = false;  // numberA matched phone1
  bool aPhone2 = false;
  bool bPhone1 = false;  // numberB matched phone1
  bool bPhone2 = false;
  bool Any() const { return aPhone1 || aPhone2 || bPhone1 || bPhone2; }
};

// The last `digits` characters of a number (the whole number when it is that long or shorter,
// or when digits is 0 or less).
std::string_view PhoneTail(std::string_view text, int digits);

// Compares the last `digits` characters of each number with those of each non-empty phone
// (a text of that length or shorter is compared whole; case counts). An empty number matches
// nothing. A digit count of 0 or less compares whole numbers: it would otherwise make every
// tail empty and every sender match every site.
PhoneMatchResult PhoneNumbersMatch(int digits, std::string_view numberA, std::string_view numberB,
                                   std::string_view phone1, std::string_view phone2);

// The same with the settings' phoneDigits.
PhoneMatchResult MatchSitePhone(std::string_view numberA, std::string_view numberB, std::string_view phone1,
                                std::string_view phone2, const SiteSettings& settings);

}  // namespace korv
