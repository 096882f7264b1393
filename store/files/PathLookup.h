#pragma once
// Paths written by Windows installs: folders stored with '\', file names in any case. Every open
// of an existing suite file goes through ResolvePathCase so that "MOLVEY.CFG" finds molvey.cfg.

#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>

namespace korv {

// '\' becomes '/'.
std::string NormaliseSeparators(std::string_view path);

// ASCII letters compared without regard to case.
bool EqualsNoCase(std::string_view a, std::string_view b);

// The path with each existing component spelt as it is on disk. A component that exists exactly
// is kept; otherwise the folder is searched for one name equal without regard to case (the
// smallest, when several are). From the first component found neither way on, the rest is kept
// as given, so the result also serves to create a new file. Separators are normalised.
std::string ResolvePathCase(std::string_view path);

// The path as ResolvePathCase answers it for a path that exists as given: separators
// normalised, empty components left out.
std::string SpeltPath(std::string_view path);

// For a use of an existing file or folder that fails when nothing is there (a stat, an open that
// makes nothing): the same as use(ResolvePathCase(path)), but a path spelt as on disk costs the
// use alone. The path is looked up without regard to case only when the use fails, and the use
// is tried again when that finds another spelling. found receives the path the use was given
// last (the one ResolvePathCase answers).
template <class Use>
bool UsePathCase(std::string_view path, Use&& use, std::string* found = nullptr) {
  std::string spelt = SpeltPath(path);
  if (use(spelt)) {
    if (found) *found = std::move(spelt);
    return true;
  }
  std::string resolved = ResolvePathCase(spelt);
  // The look-up found the spelling just tried: its failure is the answer.
  const bool used = resolved != spelt && use(resolved);
  if (found) *found = std::move(resolved);
  return used;
}

// stat of the file or folder at path, found whatever the case of its name; found (when given)
// receives the path as looked up.
bool StatPathCase(std::string_view path, struct stat& st, std::string* found = nullptr);

// Whether a folder is at path, found whatever the case of its name.
bool IsFolderPathCase(std::string_view path);

// Where a new file named name is to be made in folder: the path of an entry of the folder that
// equals the name without regard to case when there is one (the smallest, when several do; an
// entry spelt exactly as the name may be answered as folder/name), else folder/name. The folder is
// looked up as ResolvePathCase does. An exclusive create at the answer fails when the name is
// taken in any case.
std::string NewFilePathCase(std::string_view folder, const std::string& name);

// The folder part of a normalised path ("" when there is none; "/" for a file in the root).
std::string ParentFolder(std::string_view path);

}  // namespace korv
