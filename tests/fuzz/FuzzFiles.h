#pragma once
// Files for fuzz targets: one scratch folder per process and whole-file writes of an input.

#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace korv::fuzz {

// A folder under /tmp made on first use, the same for the life of the process.
inline const std::string& ScratchFolder() {
  static const std::string folder = [] {
    char tmpl[] = "/tmp/korv-fuzz-XXXXXX";
    return std::string(mkdtemp(tmpl) ? tmpl : "/tmp");
  }();
  return folder;
}

inline void WriteWholeFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    if (size > 0) std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
}

inline void WriteWholeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  WriteWholeFile(path, bytes.data(), bytes.size());
}

// Makes a tagged-record file's checksum and length field fit, so an input reaches the record
// scan and not only the validation.
inline void FixTaggedHeader(std::vector<std::uint8_t>& bytes) {
  if (bytes.size() < 12) return;
  std::uint32_t length = static_cast<std::uint32_t>(bytes.size());
  for (int i = 0; i < 4; ++i) bytes[8 + i] = static_cast<std::uint8_t>(length >> (8 * i));
  bytes[4] = 0x81;
  std::uint32_t sum = 0;
  for (std::size_t i = 4; i < bytes.size(); ++i) sum += bytes[i];
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(sum >> (8 * i));
}

}  // namespace korv::fuzz
