/*
 * Keeps the office list in one flat buffer of 100 fixed 60-byte entries and reads texts out of it
 * by index. Writing builds the same layout from pairs of texts. Both directions describe the
 * buffer to the tagged-file code through one TaggedItem that points into it.
 */
#include "store/exports/OfficeList.h"

#include <algorithm>

#include "store/files/FixedText.h"
#include "store/files/FolderJoin.h"
#include "store/files/ReadHold.h"

namespace korv {
namespace {

// The item points into entries without owning it, so the vector must outlive the item and must not
// be resized while the item is in use.
TaggedItem OfficeItem(std::vector<std::uint8_t>& entries) {
  TaggedItem item;
  item.tag1 = kOfficeTag1;
  item.tag2 = kOfficeTag2;
  item.data = entries.data();
  item.elementSize = static_cast<std::int32_t>(kOfficeEntrySize);
  item.count = kOfficeCount;
  return item;
}

}  // namespace

COfficeList::COfficeList(std::string_view folder)
    : folder_(folder), entries_(kOfficeEntrySize * kOfficeCount, 0) {
  Load();
}

// A list another program holds is never waited for: the entries read last stay until a later
// load can read it.
void COfficeList::Load() {
  const std::string path = JoinFolder(folder_, kOfficeFileName);
  const CReadHold hold(path);
  if (hold.Held()) return;
  // The entries are cleared only once the file is found not held, so no entry of an earlier load
  // survives a read.
  std::fill(entries_.begin(), entries_.end(), 0);
  TaggedItem item = OfficeItem(entries_);
  Read(path, &item);
}

ConstBytes COfficeList::Entry(int index) const {
  if (index < 0 || index >= kOfficeCount) return {};
  // Entry 3, for example, is bytes 180 to 239; text 1 is its first 10 bytes and text 2 the other
  // 50.
  return ConstBytes(entries_).subspan(index * kOfficeEntrySize, kOfficeEntrySize);
}

std::string COfficeList::OfficeText1(int index) const {
  return ReadFixedText(Entry(index), kOfficeText1Offset, kOfficeText1Size);
}

std::string COfficeList::OfficeText2(int index) const {
  return ReadFixedText(Entry(index), kOfficeText2Offset, kOfficeText2Size);
}

bool COfficeList::IsOfficePresent(int index) const {
  return !OfficeText1(index).empty() || !OfficeText2(index).empty();
}

bool WriteOfficeList(std::string_view folder, const std::vector<std::pair<std::string, std::string>>& offices) {
  std::vector<std::uint8_t> entries(kOfficeEntrySize * kOfficeCount, 0);
  // Offices past the hundredth are dropped, and entries not given stay zero.
  std::size_t n = std::min<std::size_t>(offices.size(), kOfficeCount);
  for (std::size_t i = 0; i < n; ++i) {
    Bytes entry = Bytes(entries).subspan(i * kOfficeEntrySize, kOfficeEntrySize);
    WriteFixedText(entry, kOfficeText1Offset, kOfficeText1Size, offices[i].first);
    WriteFixedText(entry, kOfficeText2Offset, kOfficeText2Size, offices[i].second);
  }
  TaggedItem item = OfficeItem(entries);
  return WriteTaggedRecords(JoinFolder(folder, kOfficeFileName), &item, 1);
}

}  // namespace korv
