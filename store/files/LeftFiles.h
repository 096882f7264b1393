#pragma once
// Files that a killed writer left in a folder (a forwarded file's temporary it had not linked, a
// part copy of the alarm store it had not renamed), removed at the next start. A running writer
// holds its file's exclusive lock from the moment it makes it until the file is gone or has its
// name, so a file whose lock cannot be taken is a running writer's and stays; this holds for a
// second receiver on the same folders as well.
//
// Anybody who can write to the folder may put something else under such a name: only regular
// files are opened, never without O_NONBLOCK, and the lock is only tried, so a FIFO, a folder, a
// symbolic link or a device there is left as it is and the start never waits on it.

#include <functional>
#include <string>
#include <string_view>

namespace korv {

// Removes the regular files of folder whose names isLeft answers true for and whose lock no
// running writer holds; answers how many went. A missing folder holds none.
int RemoveLeftFiles(const std::string& folder, const std::function<bool(std::string_view name)>& isLeft);

}  // namespace korv
