#pragma once
// A tagged file saved for the settings files. A whole file is updated in place, as the suite's
// programs update it (TaggedFileUpdate.h): it keeps its inode, mode, owner, links and ACLs, a
// sibling's handle on it stays a handle on the file, and the update holds the file's lock
// throughout; its records are forced to disk before its header, and the header after them. A
// kill or a power cut between the two leaves records new and the header old: the file then reads
// as damaged, each record old or new, and the next save keeps it aside and writes it whole.
//
// A file that is not whole (it fails its checks, or its record chain breaks) is not updated: an
// update finds its records only up to the damage and appends every one behind it, so that each
// save grows the file and the next reader, whose chain breaks at the damage, finds none of them.
// Such a file is kept beside it under a name that says so (logged), and a whole new file of the
// items alone takes its place: written under a temporary name, given the old file's mode and
// owner, forced to disk and renamed over it, all under the old file's lock, so that a kill or a
// power cut leaves the damaged file or the whole new one. Where a new file would not be what the
// old one is (the folder makes no new files, the old owner cannot be given to it, other names
// link to the old file, an access control list gives others rights to it), the new bytes are
// written whole into the old file instead, records first and header last; where the folder
// makes no new files, no copy can be kept either.

#include <sys/types.h>

#include <string>

#include "store/files/TaggedFile.h"

namespace korv {

struct TaggedSaveOptions {
  mode_t permissions = 0644;  // of a file the save makes where there was none
  // The name in the file's folder that a damaged file is kept under; when it is taken, the first
  // of name.2, name.3, ... that is free. Empty: such a file is left as it is and nothing is written.
  std::string keepDamagedAs;
  // The file holds secrets: every save leaves it, and a damaged one's kept copy, readable and
  // writable by its owner alone (its owner stays).
  bool ownerOnly = false;
};

struct TaggedSaveResult {
  bool written = false;  // the items stand in the file under the path, forced to disk
  bool damaged = false;  // the file that was there was not whole
  std::string keptAs;    // the path the damaged file was kept under (empty: it was not)
};

// Saves the items (sizes as WriteTaggedRecords takes them) into the tagged file at path: a whole
// file is updated as update flag 1 updates it, a missing one is made and a damaged one replaced
// by a file created empty and written item after item. A file that exists but cannot be opened
// for writing, locked or read whole is left alone.
TaggedSaveResult SaveTaggedFile(const std::string& path, TaggedItem* items, const TaggedSaveOptions& options);

}  // namespace korv
