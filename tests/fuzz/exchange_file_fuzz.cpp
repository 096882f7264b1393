// An exchange file of random bytes: the scan must end, visit records in rising order and hand
// out only bodies that lie whole in the file; taking the remote acknowledgements and writing a
// record on the file must never change its length by a record or more, or read past it.
// Byte 0 picks the state written; the rest is the file.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/core/OccurrenceFile.h"
#include "tests/fuzz/FuzzFiles.h"

namespace {

std::int64_t FileSize(const std::string& path) {
  std::error_code ec;
  auto size = std::filesystem::file_size(path, ec);
  return ec ? -1 : static_cast<std::int64_t>(size);
}

void CheckScan(korv::ConstBytes file) {
  std::int64_t last = -1;
  std::size_t visits = 0;
  korv::ScanOccurrences(file, [&](const korv::OccurrenceSlot& slot) {
    if (slot.offset <= last || ++visits > file.size() / 6) __builtin_trap();
    if (slot.hasBody && (slot.body.data() < file.data() ||
                         slot.body.data() + slot.body.size() > file.data() + file.size())) {
      __builtin_trap();
    }
    last = slot.offset;
    return true;
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  korv::ConstBytes file(data + 1, size - 1);
  CheckScan(file);

  const std::string& folder = korv::fuzz::ScratchFolder();
  korv::COccurrenceFile occ(folder);
  // A new file each time: truncating one just written makes the file system flush it first.
  std::remove(occ.FilePath().c_str());
  korv::fuzz::WriteWholeFile(occ.FilePath(), data + 1, size - 1);
  std::vector<korv::OccurrenceBody> taken = occ.ReadAcknowledged();
  if (taken.size() > file.size() / korv::kOccurrenceRecordSize) __builtin_trap();
  if (FileSize(occ.FilePath()) != static_cast<std::int64_t>(file.size())) __builtin_trap();

  korv::OccurrenceBody body{};
  for (std::size_t i = 0; i < body.size() && i + 1 < size; ++i) body[i] = data[size - 1 - i];
  occ.WriteRecord(body, data[0] % 3);
  std::int64_t after = FileSize(occ.FilePath());
  // A part record at the end (shorter than one record) may be cut off before the write.
  if (after <= static_cast<std::int64_t>(file.size()) - static_cast<std::int64_t>(korv::kOccurrenceRecordSize) ||
      after > static_cast<std::int64_t>(file.size() + korv::kOccurrenceRecordSize)) {
    __builtin_trap();
  }
  return 0;
}
