// Random bytes as a tagged-record file, as they come and with checksum and length made to fit so
// that the record scan is reached: every reader (the reader of a damaged file's readable records
// too), validation and an update write must stay inside their buffers and end.

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "store/files/SafeStdioFile.h"
#include "store/files/TaggedFile.h"
#include "tests/fuzz/FuzzFiles.h"

namespace {

void ReadEveryWay(const std::string& path, std::uint8_t firstTag) {
  using namespace korv;
  std::uint8_t small[3], medium[40], large[300];
  TaggedItem third{64, 2, large, 3, 100};
  TaggedItem second{64, 1, medium, 1, 40, 0, &third};
  TaggedItem first{firstTag, 0, small, 1, 3, 0, &second};
  ReadTaggedRecords(path, &first);
  ReadReadableTaggedRecords(path, &first);
  CTaggedFile().ReadRecord(path, 64, 1, medium, 1, sizeof medium, false);
  CTaggedFile().ReadRecord(path, 64, 2, large, 1, sizeof large, true);
  CSafeStdioFile file;
  if (file.Open(path, FileMode::modeRead | FileMode::typeBinary)) {
    CTaggedFile::Validate(file);
    std::int64_t length = 0;
    TaggedFileSum(file, length);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace korv;
  DefaultFileEnvironment().sleep = [](std::chrono::milliseconds) {};
  DefaultFileEnvironment().errorLogPath = fuzz::ScratchFolder() + "/FileErrors.txt";
  const std::string path = fuzz::ScratchFolder() + "/fuzz.cfg";
  std::uint8_t firstTag = size ? data[0] : 1;

  fuzz::WriteWholeFile(path, data, size);
  ReadEveryWay(path, firstTag);

  std::vector<std::uint8_t> fitted(data, data + size);
  fuzz::FixTaggedHeader(fitted);
  fuzz::WriteWholeFile(path, fitted);
  ReadEveryWay(path, firstTag);

  std::uint8_t payload[40];
  std::memset(payload, 0x5A, sizeof payload);
  TaggedItem update{64, 1, payload, 1, 40};
  WriteTaggedRecords(path, &update, 1);
  ReadEveryWay(path, firstTag);
  return 0;
}
