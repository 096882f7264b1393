#pragma once
// A tagged file updated in place, as the suite's programs update it: the file keeps its inode and
// with it its mode, owner, links, ACLs and every handle a sibling holds open on it. The update
// holds the file's exclusive lock from the read of its bytes to its last write, so that no
// sibling's update falls between them. Only the bytes that change are written, in an order that
// leaves a file that reads whichever write fails:
//  1. what the file grows by, in one write at its old end; when that write fails or comes short
//     (a full disk) the file is cut back to its old length and nothing else is written: it stays
//     as it was;
//  2. the changed bytes of the records (offset 12 on) inside the old length, in file order;
//  3. a file that is to be shorter is cut to its new length;
//  4. the header last: its length field and checksum worked out from the bytes as they lie on
//     disk once the records were written, so that a record write that failed, or a sibling that
//     writes without the lock, is summed as it lies and the file passes its checks; read back,
//     and written again (a few times) while the disk does not sum.
// The next update writes whatever a failed write left out: it compares with what is on disk.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "store/files/ByteIO.h"
#include "store/files/SafeStdioFile.h"

namespace korv {

// Where the header's fields end: checksum, the header record's tags and length, the file length.
constexpr std::size_t kTaggedHeaderFieldsEnd = 12;

class CTaggedFileUpdate {
 public:
  // What a step wrote: whether every write went through, and whether there was any.
  struct Writes {
    bool ok = true;
    bool any = false;
  };

  // Opens the file at path for an update, takes its exclusive lock and reads its bytes. A file
  // that another took the place of meanwhile is followed to the new one. A file that is not there
  // is made (empty, with permissions) when makeMissing says so, else left to the caller
  // (Missing). False when the file is there but cannot be opened, locked or read whole (a file
  // that exists is never made anew: its records would be lost), or is missing and not made.
  bool Begin(const std::string& path, bool makeMissing, mode_t newFilePermissions = 0644);

  bool Missing() const { return missing_; }  // Begin found no file and made none
  bool Made() const { return made_; }        // Begin made the file: it holds no bytes yet
  const std::vector<std::uint8_t>& Before() const { return before_; }
  CSafeStdioFile& File() { return file_; }

  // Writes after over the file's bytes (Before) as above. forced: the records are forced to disk
  // before the header is written, and the file once more at the end (also when nothing changed:
  // what an earlier update that was stopped left unforced). False when a write or force failed;
  // the file reads all the same.
  bool Write(ConstBytes after, bool forced);

 private:
  void WriteHeaderFromDisk(ConstBytes after, Writes& writes);

  CSafeStdioFile file_;
  std::vector<std::uint8_t> before_;
  bool missing_ = false;
  bool made_ = false;
};

}  // namespace korv
