#include "store/files/PathLookup.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>
#include <sys/statfs.h>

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

// The bytes that equal each byte without regard to case (as EqualsNoCase sees them), by the
// byte's lower case.
std::array<std::string, 256> CaseFellows() {
  std::array<std::string, 256> fellows;
  for (int b = 0; b < 256; ++b) fellows[static_cast<std::size_t>(std::tolower(b))].push_back(static_cast<char>(b));
  return fellows;
}

// How many spellings name has in all (itself among them), counted up to most + 1.
std::size_t SpellingCount(const std::string& name, const std::array<std::string, 256>& fellowsOf, std::size_t most) {
  std::size_t count = 1;
  for (char c : name) {
    count *= fellowsOf[static_cast<std::size_t>(std::tolower(static_cast<unsigned char>(c)))].size();
    if (count > most) return most + 1;
  }
  return count;
}

// Every other spelling of name that equals it without regard to case.
std::vector<std::string> OtherSpellings(const std::string& name, const std::array<std::string, 256>& fellowsOf,
                                        std::size_t count) {
  std::vector<const std::string*> fellows;  // of each byte of the name
  for (char c : name) fellows.push_back(&fellowsOf[static_cast<std::size_t>(std::tolower(static_cast<unsigned char>(c)))]);
  std::vector<std::string> out;
  for (std::size_t n = 0; n < count; ++n) {
    std::string spelling = name;
    std::size_t rest = n;
    for (std::size_t i = 0; i < name.size(); ++i) {
      spelling[i] = (*fellows[i])[rest % fellows[i]->size()];
      rest /= fellows[i]->size();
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

// The entries read straight from the folder (no directory stream, whose set-up asks the file
// system three more times).
std::optional<std::string> ListFolderFor(int dir, const std::string& name) {
  alignas(dirent64) char buffer[32 * 1024];
  std::optional<std::string> best;
  for (;;) {
    const ssize_t n = getdents64(dir, buffer, sizeof buffer);
    if (n <= 0) break;
    for (ssize_t at = 0; at < n;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
      std::string_view candidate(entry->d_name);
      if (EqualsNoCase(candidate, name) && (!best || candidate < *best)) best = std::string(candidate);
      at += entry->d_reclen;
    }
  }
  return best;
}

// Asking for one spelling costs about as much as listing a few hundred bytes of a folder on a
// local disk (its size there); a forward folder grows with every file it keeps, while the
// spellings of a name do not. On a network file system each spelling is a trip to the server,
// worth a kilobyte of listing.
constexpr std::size_t kLocalFolderBytesPerSpelling = 256;
constexpr std::size_t kNetworkFolderBytesPerSpelling = 1024;

bool OnNetworkFileSystem(int dir) {
  struct statfs fs;
  if (fstatfs(dir, &fs) != 0) return true;
  switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x6969:      // NFS
    case 0x517B:      // SMB
    case 0xFF534D42:  // CIFS
    case 0xFE534D42:  // SMB2
    case 0x65735546:  // FUSE (sshfs and the like)
    case 0x01021997:  // 9P
    case 0x00C36400:  // Ceph
    case 0x73757245:  // Coda
    case 0x5346414F:  // AFS
      return true;
    default:
      return false;
  }
}

// Whether asking for each of the other spellings costs less than listing the folder.
bool SpellingsWorthAsking(int dir, std::size_t otherSpellings) {
  struct stat st;
  if (fstat(dir, &st) != 0 || st.st_size <= 0) return false;
  const auto size = static_cast<std::size_t>(st.st_size);
  const bool localAsks = otherSpellings <= size / kLocalFolderBytesPerSpelling;
  const bool networkAsks = otherSpellings <= size / kNetworkFolderBytesPerSpelling;
  // The file system is asked only when the two kinds would choose differently.
  if (localAsks == networkAsks) return localAsks;
  return !OnNetworkFileSystem(dir);
}

// More spellings than this are never worth asking for: a folder of megabytes is listed.
constexpr std::size_t kMostSpellings = 4096;

std::optional<std::string> FindNoCase(const std::string& folder, const std::string& name) {
  const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return std::nullopt;
  const std::array<std::string, 256> fellowsOf = CaseFellows();
  const std::size_t others = SpellingCount(name, fellowsOf, kMostSpellings) - 1;
  std::optional<std::string> found;
  if (others < kMostSpellings && SpellingsWorthAsking(dir, others)) {
    found = AskEachSpelling(dir, OtherSpellings(name, fellowsOf, others + 1));
  } else {
    found = ListFolderFor(dir, name);
  }
  ::close(dir);
  return found;
}

std::string Join(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  if (folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

// The first count components joined under root, as the walk below joins them.
std::string JoinAll(const std::string& root, const std::vector<std::string>& parts, std::size_t count) {
  std::string out = root;
  for (std::size_t i = 0; i < count; ++i) {
    if (!out.empty() && out.back() != '/') out.push_back('/');
    out += parts[i];
  }
  return out;
}

}  // namespace

std::string SpeltPath(std::string_view path) {
  std::string normal = NormaliseSeparators(path);
  // Without empty components the joined path is the path itself.
  const bool joined = normal.find("//") == std::string::npos && (normal.size() <= 1 || normal.back() != '/');
  if (joined) return normal;
  const std::string root = normal.front() == '/' ? "/" : "";
  const std::vector<std::string> parts = SplitComponents(normal);
  return JoinAll(root, parts, parts.size());
}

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
    // The whole path was looked at first: it is not there as given.
    const bool missing = exact == whole;
    if (!onDisk || part == "." || part == ".." || (!missing && Exists(exact))) {
      current = exact;
      continue;
    }
    std::optional<std::string> found = FindNoCase(current, part);
    onDisk = found.has_value();
    current = Join(current, found ? *found : part);
  }
  return current;
}

bool StatPathCase(std::string_view path, struct stat& st, std::string* found) {
  return UsePathCase(path, [&st](const std::string& p) { return ::stat(p.c_str(), &st) == 0; }, found);
}

bool IsFolderPathCase(std::string_view path) {
  struct stat st;
  return StatPathCase(path, st) && S_ISDIR(st.st_mode);
}

std::string NewFilePathCase(std::string_view folder, const std::string& name) {
  std::string onDisk;
  UsePathCase(folder, [](const std::string& p) {
    struct stat st;
    return lstat(p.empty() ? "." : p.c_str(), &st) == 0;
  }, &onDisk);
  const std::optional<std::string> found = FindNoCase(onDisk, name);
  return Join(onDisk, found ? *found : name);
}

}  // namespace korv
