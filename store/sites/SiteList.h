#pragma once
// The list of every site of the logger database with its phone numbers, built for one intake
// step (the sender of a stored message is looked up in it).

#include <cstdint>
#include <string>
#include <vector>

#include "store/files/ByteIO.h"
#include "store/sites/SiteSettings.h"

namespace korv {

struct SiteListNode {
  std::string id;
  std::string description;
  std::string phone1;
  std::string phone2;
  std::uint8_t loggerType = 0;
  bool operator==(const SiteListNode&) const = default;
};

// What the list keeps of a site record.
SiteListNode SiteListNodeOf(ConstBytes record);

// Walks the logger database of the data folder (through its local copy when the folder lies on
// another device). Only seven-character ids are listed; the walk removes the others.
std::vector<SiteListNode> LoadSiteList(const SiteSettings& settings);

}  // namespace korv
