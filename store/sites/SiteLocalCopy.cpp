/*
 * Brings a database's files from a shared folder into a local "localdbs" folder when the shared
 * folder lies on another device or a local copy is forced, and reports which folder to read.
 * CopyDatabaseToLocalFolder lists both folders with ListDatabaseFiles. MarkFilesToCopy flags each
 * shared file whose local twin differs in size or time, CopyMarkedFiles copies the flagged ones,
 * and LocalCopyComplete lists the local folder again to confirm every shared file now has an equal
 * twin. Machine-facing steps go through LocalCopyEnvironment, so tests can swap them.
 */
#include "store/sites/SiteLocalCopy.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "store/files/FolderUtils.h"
#include "store/files/FolderJoin.h"
#include "store/files/PathLookup.h"
#include "store/files/RegularFile.h"

namespace korv {

namespace {

// Used for DatabaseFileInfo::name so that comparisons ignore case; the cast to unsigned char keeps
// bytes above 127 inside toupper's allowed range.
std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string ProcessCurrentFolder() {
  char buf[4096];
  // When getcwd fails, for example on a path longer than the buffer, "." stands for the current
  // folder.
  return getcwd(buf, sizeof buf) ? std::string(buf) : std::string(".");
}

bool OnOtherDevice(const std::string& current, const std::string& shared) {
  struct stat a, b;
  // A current or shared folder that cannot be stat'ed counts as another device, so the caller goes
  // on to try a local copy.
  if (stat(current.c_str(), &a) != 0) return true;
  if (!StatPathCase(shared, b)) return true;
  return a.st_dev != b.st_dev;
}

// Requires a dot right after the name: for "SITES", "sites.dat" matches, while "SITES" alone and
// "SITESX.dat" do not.
bool IsDatabaseFile(const std::string& file, const std::string& name) {
  return file.size() > name.size() && file[name.size()] == '.' &&
         EqualsNoCase(std::string_view(file).substr(0, name.size()), name);
}

const DatabaseFileInfo* FindTwin(const std::vector<DatabaseFileInfo>& list, const DatabaseFileInfo& f) {
  for (const DatabaseFileInfo& g : list) {
    // Compares the upper-case names, so twins spelt in different case are found; the first one in
    // listing order wins.
    if (g.name == f.name) return &g;
  }
  return nullptr;
}

bool SameFile(const DatabaseFileInfo* twin, const DatabaseFileInfo& f) {
  // Compares only the size and the time, each as its low 32 bits, not the contents; a missing twin
  // counts as different.
  return twin && twin->size == f.size && twin->lastWriteTime == f.lastWriteTime;
}

// Marks the shared files that the local folder already holds unchanged; true when any is not.
bool MarkFilesToCopy(std::vector<DatabaseFileInfo>& shared, const std::vector<DatabaseFileInfo>& local) {
  bool needed = false;
  for (DatabaseFileInfo& f : shared) {
    // Sets every file's flag, overwriting the true that ListDatabaseFiles gives each entry.
    f.needsCopy = !SameFile(FindTwin(local, f), f);
    needed = needed || f.needsCopy;
  }
  return needed;
}

// Copies every marked file; a failure does not stop the others. False when any failed.
bool CopyMarkedFiles(const std::string& sharedFolder, const std::string& localFolder,
                     const std::vector<DatabaseFileInfo>& shared, const std::vector<DatabaseFileInfo>& local,
                     LocalCopyEnvironment& env) {
  bool ok = true;
  for (const DatabaseFileInfo& f : shared) {
    if (!f.needsCopy) continue;
    std::string target = JoinFolder(localFolder, f.realName);
    // The copy takes the shared file's spelling; an older copy spelt otherwise would shadow it.
    if (const DatabaseFileInfo* old = FindTwin(local, f); old && old->realName != f.realName) {
      ::unlink(JoinFolder(localFolder, old->realName).c_str());
    }
    ClearReadOnly(target);
    // A failed copy only clears ok, so the remaining files are still tried.
    if (!env.copyFile(JoinFolder(sharedFolder, f.realName), target)) ok = false;
  }
  return ok;
}

bool LocalCopyComplete(const std::vector<DatabaseFileInfo>& shared, const std::string& localFolder,
                       const std::string& name) {
  // Listing again means a copy reported as done but with an unequal time or size still counts as
  // incomplete.
  std::vector<DatabaseFileInfo> now = ListDatabaseFiles(localFolder, name);
  return std::all_of(shared.begin(), shared.end(),
                     [&](const DatabaseFileInfo& f) { return SameFile(FindTwin(now, f), f); });
}

}  // namespace

LocalCopyEnvironment& DefaultLocalCopyEnvironment() {
  // Built once, on the first call, and shared; a member a test replaces stays replaced for every
  // later caller.
  static LocalCopyEnvironment env{ProcessCurrentFolder, OnOtherDevice, CopyFileKeepingTime};
  return env;
}

std::vector<DatabaseFileInfo> ListDatabaseFiles(const std::string& folder, const std::string& name) {
  std::vector<DatabaseFileInfo> out;
  std::string resolved = ResolvePathCase(folder);
  // The folder is resolved by case first, so a folder spelt in another case on disk is still
  // found; an empty result opens ".".
  DIR* dir = opendir(resolved.empty() ? "." : resolved.c_str());
  if (!dir) return out;
  while (dirent* e = readdir(dir)) {
    std::string file = e->d_name;
    if (!IsDatabaseFile(file, name)) continue;
    struct stat st;
    // Entries that are not regular files, or that vanish before stat, are skipped.
    if (stat(JoinFolder(resolved, file).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    // Size and time are cut to 32 bits here, matching DatabaseFileInfo; needsCopy starts true.
    out.push_back({Upper(file), file, static_cast<std::uint32_t>(st.st_mtime),
                   static_cast<std::uint32_t>(st.st_size), true});
  }
  closedir(dir);
  return out;
}

bool CopyFileKeepingTime(const std::string& source, const std::string& target) {
  const std::string real = ResolvePathCase(source);
  const RegularOpen opened = OpenRegularFile(real, O_RDONLY);
  if (opened.refused != 0) LogNotARegularFile(real, opened.refused);
  if (!opened.Opened()) return false;
  const int in = opened.fd;
  struct stat st;
  // The temporary file sits in the target's folder, so the later rename stays on one file system;
  // mkstemp fills in the X's.
  std::string temp = JoinFolder(ParentFolder(target), ".copy-XXXXXX");
  // If fstat fails, no temporary file is made and out stays -1, so the copy fails.
  int out = fstat(in, &st) == 0 ? mkstemp(temp.data()) : -1;
  bool ok = out >= 0;
  char buf[1 << 16];
  while (ok) {
    ssize_t n = ::read(in, buf, sizeof buf);
    if (n == 0) break;
    // A short write counts as a failure and is not retried.
    ok = n > 0 && ::write(out, buf, static_cast<std::size_t>(n)) == n;
  }
  if (out >= 0) {
    // Giving the copy the source's times lets the next SameFile comparison find the two equal.
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    ok = ok && fchmod(out, 0644) == 0 && futimens(out, times) == 0;
    // close is called even after an earlier failure, and its own result also counts toward ok.
    ok = ::close(out) == 0 && ok;
    ok = ok && ::rename(temp.c_str(), target.c_str()) == 0;
    // On any failure only the temporary file is removed; the existing target is left as it was.
    if (!ok) ::unlink(temp.c_str());
  }
  ::close(in);
  return ok;
}

int CopyDatabaseToLocalFolder(const std::string& sharedFolder, const std::string& name, bool forceLocalCopy,
                              LocalCopyEnvironment& env, std::string& folderOut) {
  folderOut = sharedFolder;
  std::string current = env.currentFolder();
  // 255 with folderOut still on the shared folder means the database is read in place.
  if (!forceLocalCopy && !env.onOtherDevice(current, sharedFolder)) return 255;

  // A folder carried over from an older install may be spelt in another case: that one is used,
  // and the folder is made in the usual spelling only when there is none.
  std::string localFolder = ResolvePathCase(JoinFolder(current, kLocalDatabaseFolder));
  // The result is not checked; a folder that could not be made shows up as failed copies.
  MakeFolderPath(localFolder);
  std::vector<DatabaseFileInfo> shared = ListDatabaseFiles(sharedFolder, name);
  std::vector<DatabaseFileInfo> local = ListDatabaseFiles(localFolder, name);
  if (MarkFilesToCopy(shared, local)) {
    if (!CopyMarkedFiles(ResolvePathCase(sharedFolder), localFolder, shared, local, env)) return 255;
    // On either failure folderOut still names the shared folder, so a partly updated local copy is
    // not used.
    if (!LocalCopyComplete(shared, localFolder, name)) return 255;
  }
  folderOut = localFolder;
  return 0;
}

}  // namespace korv
