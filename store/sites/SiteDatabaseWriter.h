#pragma once
// Writes a whole site database (index, data files, name file, change marker) in the suite's
// format. This program never writes the shared databases; the writer serves the tools that
// build working folders and the tests, which also use its options to store damaged entries.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "store/files/ByteIO.h"

namespace korv {

struct SiteEntryOptions {
  int dataFileNumber = 0;   // NNN of the data file that holds the record
  bool deleted = false;     // the index entry (and its headers) marked deleted
  int checkDelta = 0;       // added to the stored check: a damaged record
  std::string indexId;      // the id in the index when it differs from the one given
};

class CSiteDatabaseWriter {
 public:
  CSiteDatabaseWriter(std::string folder, std::string name);

  void SetVersion(int version);  // stored as the float version / 100
  void SetVersionFloat(float value) { versionFloat_ = value; }
  void SetWidths(std::uint8_t part1, std::uint8_t part2);

  void Add(std::string_view id, ConstBytes record, const SiteEntryOptions& options = {});

  // Replaces the database's files; false when one cannot be written.
  bool Write() const;

  std::vector<std::uint8_t> IndexBytes() const;
  std::vector<std::uint8_t> DataFileBytes(int number) const;
  std::vector<std::uint8_t> NameFileBytes() const;

 private:
  struct Item {
    std::string id;
    std::vector<std::uint8_t> record;
    SiteEntryOptions options;
  };
  std::int32_t DataOffsetOf(std::size_t item) const;

  std::string folder_;
  std::string name_;
  float versionFloat_ = 3.10f;
  std::uint8_t part1Width_ = 4;
  std::uint8_t part2Width_ = 3;
  std::vector<Item> items_;
};

}  // namespace korv
