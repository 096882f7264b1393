#pragma once
// The sites of a site list by the tails of their phone numbers, so that a message's sender finds
// its site in one look-up: the answer is the first site in list order for which the phone match
// (MatchSitePhone with the sender as both numbers) holds.

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "store/sites/SiteList.h"

namespace korv {

class CSitePhoneIndex {
 public:
  CSitePhoneIndex() = default;
  // digits: the settings' phoneDigits. The list must outlive the index.
  CSitePhoneIndex(const std::vector<SiteListNode>& sites, int digits);

  // The first site whose phone1 or phone2 matches the sender; none for an empty sender.
  const SiteListNode* FirstMatch(std::string_view sender) const;
  // The list grew at its end: its sites from position from on join.
  void Extend(std::size_t from);

 private:
  const std::vector<SiteListNode>* sites_ = nullptr;
  int digits_ = 0;
  std::unordered_map<std::string, std::size_t> firstByTail_;
};

}  // namespace korv
