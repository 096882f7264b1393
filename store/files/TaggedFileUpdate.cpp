#include "store/files/TaggedFileUpdate.h"

#include <sys/stat.h>

#include <algorithm>

#include "store/files/TaggedFile.h"
#include "store/files/WholeFile.h"

namespace korv {
namespace {

constexpr unsigned kUpdateMode = FileMode::modeReadWrite | FileMode::shareDenyNone | FileMode::typeBinary;
constexpr unsigned kMakeMode = FileMode::modeReadWrite | FileMode::shareExclusive | FileMode::typeBinary;
// A sibling that makes the file, or puts another in its place, between two steps of the open.
constexpr int kOpenTries = 3;
// Tries at a header that sums the bytes on disk: without one nobody reads the file.
constexpr int kHeaderWrites = 3;

using Writes = CTaggedFileUpdate::Writes;

// The name the file was opened by still stands for the file opened and locked: a sibling that
// replaced the file meanwhile wrote its update into the new one, which is the one to update.
bool StillNamed(const CSafeStdioFile& file) {
  struct stat open {};
  struct stat named {};
  return ::fstat(file.Fd(), &open) == 0 && ::stat(file.GetFilePath().c_str(), &named) == 0 &&
         open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

// The bytes of after in [first, end), in one write.
void WriteRun(CSafeStdioFile& file, ConstBytes after, std::size_t first, std::size_t end, Writes& writes) {
  writes.any = true;
  const auto at = static_cast<std::int64_t>(first);
  writes.ok = file.Seek(at, SEEK_SET) == at && file.Write(after.data() + first, end - first) && writes.ok;
}

// The bytes of after in [from, to) from the first that differs from before to the last, in one
// write; nothing when none differs.
void WriteSpanOfChanges(CSafeStdioFile& file, ConstBytes before, ConstBytes after, std::size_t from, std::size_t to,
                        Writes& writes) {
  std::size_t first = from;
  while (first < to && before[first] == after[first]) ++first;
  if (first == to) return;
  std::size_t end = to;
  while (before[end - 1] == after[end - 1]) --end;
  WriteRun(file, after, first, end, writes);
}

// Each run of bytes in [from, to) that differs between before and after, written in file order.
void WriteChangedRuns(CSafeStdioFile& file, ConstBytes before, ConstBytes after, std::size_t from, std::size_t to,
                      Writes& writes) {
  for (std::size_t at = from; at < to;) {
    if (after[at] == before[at]) {
      ++at;
      continue;
    }
    std::size_t end = at + 1;
    while (end < to && after[end] != before[end]) ++end;
    WriteRun(file, after, at, end, writes);
    at = end;
  }
}

}  // namespace

bool CTaggedFileUpdate::Begin(const std::string& path, bool makeMissing, mode_t newFilePermissions) {
  for (int attempt = 0; attempt < kOpenTries; ++attempt) {
    made_ = false;
    missing_ = false;
    if (!file_.Open(path, kUpdateMode)) {
      missing_ = file_.LastCause() == kCauseFileNotFound;
      if (!missing_ || !makeMissing) return false;
      file_.SetCreatePermissions(newFilePermissions);
      const CSafeStdioFile::CreateResult made = file_.CreateNew(path, kMakeMode);
      if (made == CSafeStdioFile::CreateResult::kExists) continue;  // a sibling made it meanwhile
      if (made == CSafeStdioFile::CreateResult::kFailed) return false;
      missing_ = false;
      made_ = true;
    }
    if (!file_.LockExclusive()) {
      AppendFileErrorLine(FileErrorStamp() + file_.GetFilePath() +
                          ": another program kept the file open for too long to update it; nothing was written\r\n");
      return false;
    }
    if (!StillNamed(file_)) continue;
    WholeFile whole = ReadWholeFile(file_);
    if (!whole.Ok()) return false;
    before_ = std::move(whole.bytes);
    return true;
  }
  return false;
}

bool CTaggedFileUpdate::Write(ConstBytes after, bool forced) {
  const std::size_t oldLength = before_.size();
  if (after.size() > oldLength &&
      !file_.WriteWholeAt(static_cast<std::int64_t>(oldLength), after.data() + oldLength, after.size() - oldLength,
                          static_cast<std::int64_t>(oldLength))) {
    // A part that could not be cut off is summed in: the file reads, its last record cut short.
    Writes header;
    if (file_.GetLength() != static_cast<std::int64_t>(oldLength)) WriteHeaderFromDisk(after, header);
    return false;
  }
  Writes records;
  records.any = after.size() != oldLength;
  WriteChangedRuns(file_, before_, after, std::min(kTaggedHeaderFieldsEnd, oldLength),
                   std::min(oldLength, after.size()), records);
  if (after.size() < oldLength) records.ok = file_.SetLength(static_cast<std::int64_t>(after.size())) && records.ok;
  if (forced && records.any) records.ok = file_.ForceToDisk() && records.ok;
  Writes header;
  WriteHeaderFromDisk(after, header);
  if (forced) header.ok = file_.ForceToDisk() && header.ok;
  return records.ok && header.ok;
}

// Read back after each write: a header write that failed, or a sibling that wrote without the
// lock between the read and the write, is made good by the next try.
void CTaggedFileUpdate::WriteHeaderFromDisk(ConstBytes after, Writes& writes) {
  for (int attempt = 0;; ++attempt) {
    WholeFile disk = ReadWholeFile(file_);
    if (!disk.Ok() || disk.bytes.size() < kTaggedHeaderFieldsEnd || after.size() < kTaggedHeaderFieldsEnd) break;
    std::vector<std::uint8_t> header = disk.bytes;
    std::copy(after.begin() + 4, after.begin() + 8, header.begin() + 4);  // the header record's tags and length
    FixTaggedHeader(header);
    if (std::equal(header.begin(), header.begin() + kTaggedHeaderFieldsEnd, disk.bytes.begin())) return;
    if (attempt == kHeaderWrites) break;
    Writes once;
    WriteSpanOfChanges(file_, disk.bytes, header, 0, kTaggedHeaderFieldsEnd, once);
    writes.any = true;
  }
  writes.ok = false;
}

}  // namespace korv
