#pragma once
// The copy of the alarm store in the second data folder. Each write to the store is made to the
// copy as well, while the store is still held, so an acknowledge costs one record and not the
// whole file. When the copy is missing, is not the store as it was before the write (another
// size, or for a change in place other bytes where the change goes), or the write to it fails,
// the whole store is copied in its place: written beside it, forced to disk and renamed over it
// once complete, the folder forced after the rename, so that a copy is never left part-written,
// by a crash or a power cut (the copy is then the old one or the whole new one). Either way the copy
// ends byte for byte the store, with the store's modification time; when even the whole copy
// fails, the copy is left as it was and the answer says so (the caller copies whole next time).

#include <cstdint>
#include <string>

#include "store/files/ByteIO.h"

namespace korv {

enum class MirrorResult { kInStep, kWholeCopy, kFailed };

// What the program knows of the copy: behind when it missed a change, so that the next change
// copies the store whole.
struct StoreCopyState {
  bool behind = false;
};
enum class StoreWrite { kAppend, kInPlace };

// bytes were just written to the store (open as storeFd) at offset: appended at its end, or
// in place over the bytes `before` (when given, the copy must hold them there).
MirrorResult MirrorAlarmStoreWrite(int storeFd, const std::string& copyPath, StoreWrite kind, std::int64_t offset,
                                   ConstBytes bytes, ConstBytes before = {});
// Copies the whole store (open as storeFd) over the copy.
MirrorResult MirrorWholeAlarmStore(int storeFd, const std::string& copyPath);

// The same for a store named by its path, opened for reading meanwhile.
MirrorResult MirrorAlarmStoreWrite(const std::string& storePath, const std::string& copyPath, StoreWrite kind,
                                   std::int64_t offset, ConstBytes bytes, ConstBytes before = {});
MirrorResult MirrorWholeAlarmStore(const std::string& storePath, const std::string& copyPath);

// At start: the part copies that a kill during a whole copy left beside the copy go ("<copy's
// name>.<tag>.new"); a running writer's, of this instance or of another on the same folders,
// holds its lock until it has the copy's name or is gone, and stays. Answers how many went.
int RemoveLeftPartCopies(const std::string& copyPath);

// At start: a crash may have come between a write to the store and the same write to the copy,
// so the two are compared (in pieces, while the store is held against writers) and the store is
// copied whole when they differ. kInStep when they were equal.
MirrorResult MakeCopyEqualStore(const std::string& storePath, const std::string& copyPath);

}  // namespace korv
