#pragma once
// The suite's offices (officena.mes in the data folder, written by another program of the
// suite): 100 entries of two texts. This program only asks whether an office is present.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/files/ByteIO.h"
#include "store/files/TaggedFile.h"

namespace korv {

constexpr std::string_view kOfficeFileName = "officena.mes";
constexpr std::uint8_t kOfficeTag1 = 'A';
constexpr std::uint8_t kOfficeTag2 = 0;
constexpr int kOfficeCount = 100;
constexpr std::size_t kOfficeEntrySize = 60;
constexpr std::size_t kOfficeText1Offset = 0;
constexpr std::size_t kOfficeText1Size = 10;
constexpr std::size_t kOfficeText2Offset = 10;
constexpr std::size_t kOfficeText2Size = 50;

class COfficeList : public CTaggedFile {
 public:
  explicit COfficeList(std::string_view folder);
  ~COfficeList() override = default;

  // Empties every entry, then reads the file; a missing or damaged file leaves them empty. One
  // quick try: a file another program holds leaves the entries as they were.
  void Load();

  // Outside 0..99: empty, not present.
  std::string OfficeText1(int index) const;
  std::string OfficeText2(int index) const;
  bool IsOfficePresent(int index) const;
  ConstBytes Entries() const { return entries_; }

 private:
  ConstBytes Entry(int index) const;

  std::string folder_;
  std::vector<std::uint8_t> entries_;
};

// The file as the suite's editor writes it: the given offices first, the rest empty.
bool WriteOfficeList(std::string_view folder, const std::vector<std::pair<std::string, std::string>>& offices);

}  // namespace korv
