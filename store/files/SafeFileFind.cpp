/*
 * Finds the names in one folder that match a wildcard pattern, letters compared without regard to
 * case, and keeps them sorted for stepping through. FindFile normalises the separators, splits the
 * pattern at its last '/', resolves the folder's case, reads the folder once and sorts the
 * matches; FindNextFile only moves an index. Path, length, stamp and the folder test look at the
 * disk again on each call, for the current match only.
 */
#include "store/files/SafeFileFind.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>

#include "store/files/PathLookup.h"

namespace korv {

namespace {

bool SameLetter(char a, char b) {
  return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
}

// Iterative match with one backtrack point for the last '*'.
bool Match(const std::string& p, const std::string& s) {
  std::size_t pi = 0, si = 0, star = std::string::npos, mark = 0;
  while (si < s.size()) {
    if (pi < p.size() && (p[pi] == '?' || (p[pi] != '*' && SameLetter(p[pi], s[si])))) {
      ++pi;
      ++si;
    } else if (pi < p.size() && p[pi] == '*') {
      star = pi++;
      mark = si;
    } else if (star != std::string::npos) {
      // The last '*' takes one more character and matching resumes just after it: "a*c" against
      // "abcc" first stops at "abc" with the name left over, then the star takes "bc" and the
      // final 'c' matches.
      pi = star + 1;
      si = ++mark;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  return pi == p.size();
}

bool LessNoCase(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
  });
}

}  // namespace

bool WildcardMatchNoCase(const std::string& pattern, const std::string& name) {
  if (Match(pattern, name)) return true;
  bool dotStar = pattern.size() >= 2 && pattern.compare(pattern.size() - 2, 2, ".*") == 0;
  return dotStar && name.find('.') == std::string::npos &&
         Match(pattern.substr(0, pattern.size() - 2), name);
}

bool CSafeFileFind::FindFile(const std::string& pattern) {
  std::string normal = NormaliseSeparators(pattern);
  std::size_t slash = normal.rfind('/');
  std::string namePattern = slash == std::string::npos ? normal : normal.substr(slash + 1);
  folder_ = slash == std::string::npos ? std::string() : ResolvePathCase(normal.substr(0, slash + 1));
  // A pattern such as "/x" keeps the root as its folder.
  if (slash == 0) folder_ = "/";
  matches_.clear();
  index_ = 0;
  DIR* dir = opendir(folder_.empty() ? "." : folder_.c_str());
  // A folder that cannot be opened leaves no matches, since they were cleared above.
  if (!dir) return false;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != ".." && WildcardMatchNoCase(namePattern, name)) matches_.push_back(name);
  }
  closedir(dir);
  std::sort(matches_.begin(), matches_.end(), LessNoCase);
  return Found();
}

bool CSafeFileFind::FindNextFile() {
  // The index stops at the end, so further calls keep answering false.
  if (index_ < matches_.size()) ++index_;
  return Found();
}

std::string CSafeFileFind::GetFileName() const { return Found() ? matches_[index_] : std::string(); }

std::string CSafeFileFind::GetFilePath() const {
  if (!Found()) return {};
  if (folder_.empty()) return matches_[index_];
  // The resolved folder may or may not end in '/', so one is added only when missing.
  return folder_.back() == '/' ? folder_ + matches_[index_] : folder_ + "/" + matches_[index_];
}

bool CSafeFileFind::IsDirectory() const {
  struct stat st;
  return Found() && stat(GetFilePath().c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::int64_t CSafeFileFind::GetLength() const { return Found() ? StampOf(GetFilePath()).size : -1; }

FileStamp CSafeFileFind::GetStamp() const { return Found() ? StampOf(GetFilePath()) : FileStamp{}; }

void CSafeFileFind::GetLastWriteTime(std::int64_t& time, int& high) const {
  FileStamp stamp = GetStamp();
  time = stamp.Exists() ? stamp.seconds : 0;
  high = 0;
}

// The same string is overwritten on every call, so an earlier returned reference shows the new
// name.
const std::string& CSafeFileFind::GetFoundName(bool upperCase) {
  foundName_ = GetFileName();
  if (upperCase) {
    for (char& c : foundName_) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return foundName_;
}

}  // namespace korv
