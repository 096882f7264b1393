// A record queue file of random bytes: walks (with and without the memory copy), deletions
// during the walk and an append must never read or write outside the file's records, never
// return a record that runs past the end, and always end. Byte 0 picks the record length and
// the walk mode; the rest is the file.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "store/files/RecordQueueFile.h"
#include "tests/fuzz/FuzzFiles.h"

namespace {

std::int64_t FileSize(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return -1;
  std::fseek(f, 0, SEEK_END);
  long size = std::ftell(f);
  std::fclose(f);
  return size;
}

// One walk; every answer must be a whole record inside the file. Deletes every other record.
int WalkAndDelete(korv::CRecordQueueFile& queue, std::size_t length, const std::string& path) {
  std::vector<std::uint8_t> record(length);
  int seen = 0;
  std::int64_t size = FileSize(path);
  for (std::int64_t p = queue.ReadFirst(record); p >= 0; p = queue.ReadNext(record)) {
    if (p + 6 + static_cast<std::int64_t>(length) > size) __builtin_trap();
    if (++seen % 2 == 0 && queue.MarkDeleted(record, p) != 1) __builtin_trap();
    if (seen > size) __builtin_trap();  // a walk that never ends
  }
  return seen;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string& folder = korv::fuzz::ScratchFolder();
  const std::string path = folder + "/queue.sms";
  korv::fuzz::WriteWholeFile(path, data + 1, size - 1);
  const std::size_t length = data[0] & 0x1F;
  korv::CRecordQueueFile queue("queue.sms", folder.c_str(), nullptr);
  queue.SetUseMemoryCopy(data[0] & 0x80);
  WalkAndDelete(queue, length, path);

  std::vector<std::uint8_t> record(length, 0x5A);
  if (queue.Append(record, (data[0] & 0x40) != 0) != 1) __builtin_trap();
  queue.SetUseMemoryCopy(!(data[0] & 0x80));
  WalkAndDelete(queue, length, path);
  return 0;
}
