#include "store/sites/SitePhoneIndex.h"

#include "store/sites/SitePhoneMatch.h"

namespace korv {

CSitePhoneIndex::CSitePhoneIndex(const std::vector<SiteListNode>& sites, int digits) : sites_(&sites), digits_(digits) {
  Extend(0);
}

void CSitePhoneIndex::Extend(std::size_t from) {
  if (!sites_) return;
  const std::vector<SiteListNode>& sites = *sites_;
  for (std::size_t i = from; i < sites.size(); ++i) {
    // Sites come in list order, so the first site of each tail is the one kept.
    for (const std::string* phone : {&sites[i].phone1, &sites[i].phone2}) {
      if (!phone->empty()) firstByTail_.try_emplace(std::string(PhoneTail(*phone, digits_)), i);
    }
  }
}

const SiteListNode* CSitePhoneIndex::FirstMatch(std::string_view sender) const {
  if (!sites_ || sender.empty()) return nullptr;
  auto it = firstByTail_.find(std::string(PhoneTail(sender, digits_)));
  return it == firstByTail_.end() ? nullptr : &(*sites_)[it->second];
}

}  // namespace korv
