#pragma once
// The file format of the suite's site databases (loggerdb, zonedb): an index of fixed entries,
// numbered data files holding each record behind a small header, a name file and a change
// marker. Shared byte for byte with the programs that write the databases.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "store/files/ByteIO.h"

namespace korv {

namespace SiteIndexHeader {
constexpr std::size_t size = 132;
constexpr std::size_t part1Width = 122;  // uint8, read only above version 210
constexpr std::size_t part2Width = 123;
constexpr std::size_t version = 124;     // float32: the database version / 100
}  // namespace SiteIndexHeader

namespace SiteIndexEntry {
constexpr std::size_t size = 24;
constexpr std::size_t id = 0;  // char[12]
constexpr std::size_t idSize = 12;
constexpr std::size_t dataFileNumber = 12;  // int16, the NNN of the data file
constexpr std::size_t dataOffset = 14;      // int32
constexpr std::size_t deleted = 22;         // uint8: 1 deleted
}  // namespace SiteIndexEntry

namespace SiteDataHeader {
constexpr std::size_t size = 20;
constexpr std::size_t length = 4;       // int32: record bytes that follow
constexpr std::size_t nameOffset = 12;  // int32: offset of the name record in the name file
constexpr std::size_t deleted = 16;     // uint8
constexpr std::size_t check = 18;       // uint16: SiteRecordSum of the record bytes
}  // namespace SiteDataHeader

namespace SiteNameRecord {
constexpr std::size_t size = 68;
constexpr std::size_t deleted = 66;
}  // namespace SiteNameRecord

namespace ZoneField {
constexpr std::size_t recordSize = 49;
constexpr std::size_t zoneId = 0;  // char[8]
constexpr std::size_t zoneIdSize = 8;
constexpr std::size_t text = 8;  // char[41]
constexpr std::size_t textSize = 41;
constexpr std::size_t oldRecordSize = 46;  // versions 100 to 210: zoneId char[5], text at 5
constexpr std::size_t oldText = 5;
}  // namespace ZoneField

constexpr int kCurrentDatabaseVersion = 310;  // the newest layout, which this program reads
constexpr int kNoDatabaseVersion = -100;  // the header was not read
constexpr int kMaxDataFileNumber = 999;

// Sum of the bytes taken as signed 8-bit values; only its low 16 bits are stored. Every read of
// a record sums its 12.5 KB (see SiteRecordSum.cpp).
int SiteRecordSum(ConstBytes bytes);

// The database version of a header float (3.10 gives 310), rounded half away from zero.
// A float that is not a number, or one far outside any version the suite has written, gives
// kNoDatabaseVersion: such a header is no database.
inline int DatabaseVersionFromFloat(float value) {
  double v = static_cast<double>(value) * 100.0;
  if (!std::isfinite(v) || v < -100000.0 || v > 100000.0) return kNoDatabaseVersion;
  return static_cast<int>(std::lround(v));
}

inline std::size_t ZoneRecordSize(int version) {
  return version == 100 || version == 120 || version == 200 || version == 210 ? ZoneField::oldRecordSize
                                                                              : ZoneField::recordSize;
}

// The 49-byte zone record of a stored one; a current version leaves out as it is.
void ConvertZoneRecord(ConstBytes stored, int version, Bytes out);

// "%s.%03d": the name of data file number n of database name.
std::string SiteDataFileName(const std::string& name, int number);
// The number of a file of database name that ends in a point and three digits, else -1.
int SiteDataFileNumber(const std::string& file, const std::string& name);

}  // namespace korv
