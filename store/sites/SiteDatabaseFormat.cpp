/*
 * Converts stored zone records to the current 49-byte layout and maps data file numbers to and
 * from file names of the form name.NNN.
 */
#include "store/sites/SiteDatabaseFormat.h"

#include <algorithm>
#include <cstdio>

#include "store/files/FixedText.h"

namespace korv {

void ConvertZoneRecord(ConstBytes stored, int version, Bytes out) {
  // A record of the current version is already in the current layout, so out is left untouched.
  if (version == kCurrentDatabaseVersion) return;
  // In the old 46-byte layout the id takes 5 bytes and the text follows at 5. Both are read and
  // written back into the wider 8-byte id and 41-byte text fields.
  if (ZoneRecordSize(version) == ZoneField::oldRecordSize) {
    WriteFixedText(out, ZoneField::zoneId, ZoneField::zoneIdSize, ReadFixedText(stored, 0, ZoneField::oldText));
    WriteFixedText(out, ZoneField::text, ZoneField::textSize,
                   ReadFixedText(stored, ZoneField::oldText, ZoneField::textSize));
    return;
  }
  // Other versions are copied byte for byte, up to 49 bytes.
  WriteRaw(out, 0, stored.first(std::min(stored.size(), ZoneField::recordSize)));
}

std::string SiteDataFileName(const std::string& name, int number) {
  char ext[16];
  std::snprintf(ext, sizeof ext, ".%03d", number);
  return name + ext;
}

int SiteDataFileNumber(const std::string& file, const std::string& name) {
  // A file name must be exactly four characters longer than the name. For example, loggerdb.042
  // gives 42, and any non-digit among its last three characters gives -1.
  if (file.size() != name.size() + 4) return -1;
  int n = 0;
  for (std::size_t i = name.size() + 1; i < file.size(); ++i) {
    if (file[i] < '0' || file[i] > '9') return -1;
    n = n * 10 + (file[i] - '0');
  }
  return n;
}

}  // namespace korv
