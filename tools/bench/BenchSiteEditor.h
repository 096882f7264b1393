#pragma once
// The suite's site editor as a benchmark needs it: one site added to a large logger database the
// way the editor adds it, its record appended to a data file, its entry to the index, and the
// change marker renewed; or one site's description rewritten in place in its data file and the
// marker renewed. No other file is touched.

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "store/files/ByteIO.h"
#include "store/files/FixedText.h"
#include "store/sites/SiteDatabaseFormat.h"
#include "store/sites/SiteRecord.h"
#include "store/sites/SiteSettings.h"

namespace korv::bench {

inline bool AppendBytes(const std::string& path, ConstBytes bytes, std::int64_t* offset = nullptr) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0644);
  if (fd < 0) return false;
  if (offset) *offset = ::lseek(fd, 0, SEEK_END);
  const bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  ::close(fd);
  return ok;
}

inline bool RenewChangeMarker(const std::string& folder) {
  const std::string marker = folder + "/loggerdb.upd";
  std::remove(marker.c_str());
  return AppendBytes(marker, {});
}

inline bool AddSiteAsTheEditorDoes(const std::string& folder, const std::string& id, const std::string& phone,
                                   int dataFile, const SiteSettings& settings) {
  auto record = std::make_unique<SiteRecord>();
  SetSiteRecordDefaults(*record, settings);
  SetSiteId(*record, id);
  SetSiteDescription(*record, "Added site " + id);
  SetSitePhones(*record, phone, "");
  std::array<std::uint8_t, SiteDataHeader::size> header{};
  WriteI32(header, SiteDataHeader::length, static_cast<std::int32_t>(record->size()));
  WriteU16(header, SiteDataHeader::check, static_cast<std::uint16_t>(SiteRecordSum(*record)));
  const std::string data = folder + "/" + SiteDataFileName("loggerdb", dataFile);
  std::int64_t offset = 0;
  if (!AppendBytes(data, header, &offset) || !AppendBytes(data, *record)) return false;
  std::array<std::uint8_t, SiteIndexEntry::size> entry{};
  WriteFixedText(entry, SiteIndexEntry::id, SiteIndexEntry::idSize, id);
  WriteI16(entry, SiteIndexEntry::dataFileNumber, static_cast<std::int16_t>(dataFile));
  WriteI32(entry, SiteIndexEntry::dataOffset, static_cast<std::int32_t>(offset));
  return AppendBytes(folder + "/loggerdb.idx", entry) && RenewChangeMarker(folder);
}

// The site's record (which must be of the current layout) with a new description, written over
// the old one with its check.
inline bool ChangeSiteAsTheEditorDoes(const std::string& folder, const std::string& id, const std::string& description) {
  std::ifstream index(folder + "/loggerdb.idx", std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(index)), std::istreambuf_iterator<char>());
  const ConstBytes entries(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  for (std::size_t at = SiteIndexHeader::size; at + SiteIndexEntry::size <= entries.size(); at += SiteIndexEntry::size) {
    const ConstBytes entry = entries.subspan(at, SiteIndexEntry::size);
    if (entry[SiteIndexEntry::deleted] != 0 || ReadFixedText(entry, SiteIndexEntry::id, SiteIndexEntry::idSize) != id) continue;
    const std::string data = folder + "/" + SiteDataFileName("loggerdb", ReadI16(entry, SiteIndexEntry::dataFileNumber));
    const int fd = ::open(data.c_str(), O_RDWR);
    if (fd < 0) return false;
    const off_t offset = ReadI32(entry, SiteIndexEntry::dataOffset);
    std::array<std::uint8_t, SiteDataHeader::size> header{};
    auto record = std::make_unique<SiteRecord>();
    bool ok = ::pread(fd, header.data(), header.size(), offset) == static_cast<ssize_t>(header.size()) &&
              ::pread(fd, record->data(), record->size(), offset + static_cast<off_t>(header.size())) ==
                  static_cast<ssize_t>(record->size());
    if (ok) {
      SetSiteDescription(*record, description);
      WriteU16(header, SiteDataHeader::check, static_cast<std::uint16_t>(SiteRecordSum(*record)));
      ok = ::pwrite(fd, header.data(), header.size(), offset) == static_cast<ssize_t>(header.size()) &&
           ::pwrite(fd, record->data(), record->size(), offset + static_cast<off_t>(header.size())) ==
               static_cast<ssize_t>(record->size());
    }
    ::close(fd);
    return ok && RenewChangeMarker(folder);
  }
  return false;
}

}  // namespace korv::bench
