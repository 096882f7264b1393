/*
 * Starts detached child processes through QProcess, with or without extra environment variables,
 * and finds sibling programs in a folder by case-insensitive name. Every text passes through
 * Native on the way in, so paths and arguments reach the child as the same bytes.
 */
#include "platform/launcher/ProgramLauncher.h"

#include <QFile>
#include <QProcess>
#include <QStringList>
#include <filesystem>

#include "store/files/FolderEntries.h"
#include "store/files/FolderJoin.h"
#include "store/files/PathLookup.h"

namespace korv {

namespace {

// Bytes reach the child unchanged: QProcess encodes its arguments back with the same codec.
QString Native(const std::string& text) { return QFile::decodeName(QByteArray::fromStdString(text)); }

std::optional<std::string> FindNoCase(const std::string& folder, std::string_view wanted) {
  std::error_code error;
  std::optional<std::string> found;
  ForEachFolderEntry(folder, [&](const std::filesystem::directory_entry& entry) {
    const std::string name = entry.path().filename().string();
    // The shared error code is never checked: an entry whose type cannot be read is simply not
    // taken. When several names match without regard to case (say "Tool" and "tool"), the
    // byte-wise smallest wins, so upper case comes before lower case.
    if (EqualsNoCase(name, wanted) && entry.is_regular_file(error) && (!found || name < *found)) {
      found = name;  // the same choice whatever the listing order
    }
    return true;
  });
  return found;
}

}  // namespace

bool CProcessLauncher::Start(const std::string& program, const std::vector<std::string>& arguments,
                             const std::string& folder) {
  QStringList list;
  for (const std::string& argument : arguments) list << Native(argument);
  // Static startDetached answers false when the program could not be started.
  return QProcess::startDetached(Native(program), list, Native(folder));
}

bool CProcessLauncher::StartWithEnvironment(const std::string& program, const std::vector<std::string>& arguments,
                                            const std::string& folder, const EnvironmentVariables& variables) {
  QProcess process;
  QStringList list;
  for (const std::string& argument : arguments) list << Native(argument);
  // The child inherits this process's whole environment; an inserted name replaces any existing
  // variable of the same name.
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  for (const auto& [name, value] : variables) environment.insert(Native(name), Native(value));
  process.setProgram(Native(program));
  process.setArguments(list);
  process.setWorkingDirectory(Native(folder));
  process.setProcessEnvironment(environment);
  // The detached child keeps running after the local QProcess object is destroyed.
  return process.startDetached();
}

std::optional<std::string> FindSiblingProgram(const std::string& folder, std::string_view name) {
  // The plain name is tried before name + ".exe". The joined path uses the spelling found on disk,
  // e.g. "Setup.EXE" when "setup" was asked for.
  for (const std::string& candidate : {std::string(name), std::string(name) + ".exe"}) {
    if (auto found = FindNoCase(folder, candidate)) return JoinFolder(folder, *found);
  }
  return std::nullopt;
}

}  // namespace korv
