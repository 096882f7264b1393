/*
 * Compares phone numbers by their last digits, using the digit count from the settings.
 */
#include "store/sites/SitePhoneMatch.h"

namespace korv {

std::string_view PhoneTail(std::string_view text, int digits) {
  // With digits 4, "0123456789" gives "6789"; a number of four characters or fewer is returned
  // whole.
  if (digits <= 0 || text.size() <= static_cast<std::size_t>(digits)) return text;
  return text.substr(text.size() - static_cast<std::size_t>(digits));
}

namespace {

bool TailsEqual(std::string_view number, std::string_view phone, int digits) {
  // An empty value on either side never matches, so a site with no second phone cannot match
  // through it.
  return !number.empty() && !phone.empty() && PhoneTail(number, digits) == PhoneTail(phone, digits);
}

}  // namespace

PhoneMatchResult PhoneNumbersMatch(int digits, std::string_view numberA, std::string_view numberB,
                                   std::string_view phone1, std::string_view phone2) {
  PhoneMatchResult r;
  r.aPhone1 = TailsEqual(numberA, phone1, digits);
  r.bPhone1 = TailsEqual(numberB, phone1, digits);
  r.aPhone2 = TailsEqual(numberA, phone2, digits);
  r.bPhone2 = TailsEqual(numberB, phone2, digits);
  return r;
}

PhoneMatchResult MatchSitePhone(std::string_view numberA, std::string_view numberB, std::string_view phone1,
                                std::string_view phone2, const SiteSettings& settings) {
  return PhoneNumbersMatch(settings.phoneDigits, numberA, numberB, phone1, phone2);
}

}  // namespace korv
