#pragma once
// Paths written by Windows installs: folders stored with '\', file names in any case. Every open
// of an existing suite file goes through ResolvePathCase so that "MOLVEY.CFG" finds molvey.cfg.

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

// The folder part of a normalised path ("" when there is none; "/" for a file in the root).
std::string ParentFolder(std::string_view path);

}  // namespace korv
