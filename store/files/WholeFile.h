#pragma once
// The one way a whole file is read into memory. A file is read up to the length it had when it
// was opened (a peer may append meanwhile); a read that ends before that length is a short read,
// and the bytes that did come are kept beside the reason, so each caller decides whether a part
// is of use. The bytes are the stored ones, whatever the open's text mode. A limit caps what is read for files that can grow without bound (capture files).

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace korv {

class CSafeStdioFile;

enum class ReadFailure {
  kNone,
  kMissing,    // no such file (or no such folder)
  kError,      // it could not be opened (a lock, no permission) or a read failed
  kShortRead,  // the file ended before its length: it was cut while being read
};

struct WholeFile {
  std::vector<std::uint8_t> bytes;  // what was read, also after a short read or an error
  ReadFailure failure = ReadFailure::kNone;
  bool Ok() const { return failure == ReadFailure::kNone; }
  // The bytes when every one of them was read, else none.
  std::vector<std::uint8_t> AllOrNothing() && { return Ok() ? std::move(bytes) : std::vector<std::uint8_t>{}; }
};

constexpr std::size_t kNoReadLimit = std::numeric_limits<std::size_t>::max();

// An open file from its start, by position: the file's own position and read-ahead are left as
// they were, so a caller holding a lock can read, then write where it stood.
WholeFile ReadWholeFile(const CSafeStdioFile& file, std::size_t limit = kNoReadLimit);

// How a path is opened for the read.
enum class WholeFileOpen {
  kRetry,  // the shared files: retried while a peer holds them, a final failure logged
  kTry,    // a step that runs every second: one try, nothing logged
  kPlain,  // capture files, the port map and pictures: no lock, no retries, nothing logged but
           // something other than a regular file in the file's place (RegularFile.h)
};

// The file at path, opened with flags (a read mode and share mode; not used by kPlain).
WholeFile ReadWholeFile(const std::string& path, unsigned flags, WholeFileOpen open = WholeFileOpen::kRetry,
                        std::size_t limit = kNoReadLimit);

// A plain read of the file at path; only a regular file is read, without waiting for anything else.
WholeFile ReadWholeFilePlain(const std::string& path, std::size_t limit = kNoReadLimit);

}  // namespace korv
