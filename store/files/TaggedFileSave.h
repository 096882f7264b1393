#pragma once
// A tagged file saved whole, for the settings files: the new file is written beside the old one
// under a temporary name, checked, forced to disk and only then put in the old one's place, so
// that a kill or a power cut at any moment leaves under the file's name the old file or the new
// one, each whole. The bytes are those the update-mode writer (WriteTaggedRecords) would leave.
//
// A file that fails its checks is not updated: an update finds its records only up to the
// damage and appends every one behind it, so that each save grows the file and the next reader,
// whose chain breaks at the damage, finds none of them. Such a file is kept beside it under a
// name that says so (logged), and a whole new file of the items alone takes its place.

#include <sys/types.h>

#include <string>

#include "store/files/TaggedFile.h"

namespace korv {

struct TaggedSaveOptions {
  mode_t permissions = 0644;  // of the new file, and of a damaged one's kept copy
  // The name in the file's folder that a file failing its checks is kept under; when it is
  // taken, the first of name.2, name.3, ... that is free. Empty: such a file is left as it is
  // and nothing is written.
  std::string keepDamagedAs;
};

struct TaggedSaveResult {
  bool written = false;  // the new file stands under the path, forced to disk
  bool damaged = false;  // the file that was there failed its checks
  std::string keptAs;    // the path the damaged file was kept under (empty: it was not)
};

// Saves the items (sizes as WriteTaggedRecords takes them) into the tagged file at path: a valid
// file is updated as update flag 1 updates it, a missing or damaged one is replaced by a file
// created empty and written item after item. A file that exists but cannot be opened for
// writing, or read whole, is left alone.
TaggedSaveResult SaveTaggedFileWhole(const std::string& path, TaggedItem* items, const TaggedSaveOptions& options);

}  // namespace korv
