#include "store/files/PathLookup.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <vector>

namespace korv {

std::string NormaliseSeparators(std::string_view path) {
  std::string out(path);
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

std::string ParentFolder(std::string_view path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return {};
  if (slash == 0) return "/";
  return std::string(path.substr(0, slash));
}

namespace {

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> SplitComponents(const std::string& path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    if (slash > start) parts.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  return parts;
}

// Every other spelling of name that equals it without regard to case (as EqualsNoCase sees
// them), or nothing when there are more than most.
std::optional<std::vector<std::string>> OtherSpellings(const std::string& name, std::size_t most) {
  std::array<int, 256> lower{};
  for (int b = 0; b < 256; ++b) lower[static_cast<std::size_t>(b)] = std::tolower(b);
  struct Place {
    std::size_t at;
    std::string fellows;
  };
  std::vector<Place> places;  // the positions whose byte has fellows, with all of them
  std::size_t count = 1;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const int own = lower[static_cast<unsigned char>(name[i])];
    std::string fellows;
    for (int b = 0; b < 256; ++b) {
      if (lower[static_cast<std::size_t>(b)] == own) fellows.push_back(static_cast<char>(b));
    }
    if (fellows.size() < 2) continue;
    count *= fellows.size();
    if (count > most) return std::nullopt;
    places.push_back({i, std::move(fellows)});
  }
  std::vector<std::string> out;
  for (std::size_t n = 0; n < count; ++n) {
    std::string spelling = name;
    for (std::size_t rest = n; const Place& p : places) {
      spelling[p.at] = p.fellows[rest % p.fellows.size()];
      rest /= p.fellows.size();
    }
    if (spelling != name) out.push_back(std::move(spelling));
  }
  return out;
}

std::optional<std::string> AskEachSpelling(int dir, const std::vector<std::string>& spellings) {
  std::optional<std::string> best;
  struct stat st;
  for (const std::string& candidate : spellings) {
    if (fstatat(dir, candidate.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && (!best || candidate < *best)) best = candidate;
  }
  return best;
}

// Takes dir over.
std::optional<std::string> ListFolderFor(int dir, const std::string& name) {
  DIR* listing = fdopendir(dir);
  if (!listing) {
    ::close(dir);
    return std::nullopt;
  }
  std::optional<std::string> best;
  while (dirent* entry = readdir(listing)) {
    std::string_view candidate(entry->d_name);
    if (EqualsNoCase(candidate, name) && (!best || candidate < *best)) best = std::string(candidate);
  }
  closedir(listing);
  return best;
}

// Asking for one spelling costs about as much as listing a kilobyte of the folder (its size on
// disk); a forward folder grows with every file it keeps, while the spellings of a name do not.
constexpr std::size_t kFolderBytesPerSpelling = 1024;

std::optional<std::string> FindNoCase(const std::string& folder, const std::string& name) {
  const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return std::nullopt;
  struct stat st;
  const std::size_t most = fstat(dir, &st) == 0 && st.st_size > 0
                               ? static_cast<std::size_t>(st.st_size) / kFolderBytesPerSpelling
                               : 0;
  if (std::optional<std::vector<std::string>> spellings = OtherSpellings(name, most)) {
    std::optional<std::string> found = AskEachSpelling(dir, *spellings);
    ::close(dir);
    return found;
  }
  return ListFolderFor(dir, name);
}

std::string Join(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  if (folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

// The first count components joined under root, as the walk below joins them.
std::string JoinAll(const std::string& root, const std::vector<std::string>& parts, std::size_t count) {
  std::string out = root;
  for (std::size_t i = 0; i < count; ++i) out = Join(out, parts[i]);
  return out;
}

}  // namespace

std::string ResolvePathCase(std::string_view path) {
  std::string normal = NormaliseSeparators(path);
  if (normal.empty()) return normal;
  const std::string root = normal.front() == '/' ? "/" : "";
  const std::vector<std::string> parts = SplitComponents(normal);
  // Most paths are spelt as on disk: one look at the whole path, or at its folder, settles it.
  const std::string whole = JoinAll(root, parts, parts.size());
  if (Exists(whole)) return whole;
  std::size_t start = 0;
  std::string current = root;
  if (parts.size() > 1) {
    std::string folder = JoinAll(root, parts, parts.size() - 1);
    if (Exists(folder)) {
      start = parts.size() - 1;
      current = std::move(folder);
    }
  }
  bool onDisk = true;  // every component so far exists
  for (std::size_t i = start; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    std::string exact = Join(current, part);
    if (!onDisk || part == "." || part == ".." || Exists(exact)) {
      current = exact;
      continue;
    }
    std::optional<std::string> found = FindNoCase(current, part);
    onDisk = found.has_value();
    current = Join(current, found ? *found : part);
  }
  return current;
}

}  // namespace korv
