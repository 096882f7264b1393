#pragma once
// The copy of the alarm store in the second data folder. Each write to the store is made to the
// copy as well, while the store is still held, so an acknowledge costs one record and not the
// whole file. When the copy is missing, is not the store as it was before the write (another
// size), or the write to it fails, the whole store is copied in its place: written beside it and
// renamed over it once complete, so that a copy is never left part-written. Either way the copy
// ends byte for byte the store, with the store's modification time; when even the whole copy
// fails, the copy is left as it was and the answer says so (the caller copies whole next time).

#include <cstdint>
#include <string>

#include "store/files/ByteIO.h"

namespace korv {

enum class MirrorResult { kInStep, kWholeCopy, kFailed };
enum class StoreWrite { kAppend, kInPlace };

// bytes were just written to the store (open as storeFd) at offset: appended at its end, or
// over bytes in place.
MirrorResult MirrorAlarmStoreWrite(int storeFd, const std::string& copyPath, StoreWrite kind, std::int64_t offset,
                                   ConstBytes bytes);
// Copies the whole store (open as storeFd) over the copy.
MirrorResult MirrorWholeAlarmStore(int storeFd, const std::string& copyPath);

// The same for a store named by its path, opened for reading meanwhile.
MirrorResult MirrorAlarmStoreWrite(const std::string& storePath, const std::string& copyPath, StoreWrite kind,
                                   std::int64_t offset, ConstBytes bytes);
MirrorResult MirrorWholeAlarmStore(const std::string& storePath, const std::string& copyPath);

}  // namespace korv
