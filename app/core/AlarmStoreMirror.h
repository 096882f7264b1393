#pragma once
// The copy of the alarm store in the second data folder. After each write to the store the same
// write is made to the copy, so an acknowledge costs one record and not the whole file; when the
// copy is missing or is not the store as it was before the write (another size), or the write
// to it fails, the whole store is copied over it. Either way the copy ends byte for byte the
// store, with the store's modification time, as a whole copy leaves it.

#include <cstdint>
#include <string>

#include "store/files/ByteIO.h"

namespace korv {

enum class MirrorResult { kInStep, kWholeCopy, kFailed };
enum class StoreWrite { kAppend, kInPlace };

// bytes were just written to the store at offset: appended at its end, or over bytes in place.
MirrorResult MirrorAlarmStoreWrite(const std::string& storePath, const std::string& copyPath, StoreWrite kind,
                                   std::int64_t offset, ConstBytes bytes);

// Copies the whole store over the copy.
MirrorResult MirrorWholeAlarmStore(const std::string& storePath, const std::string& copyPath);

}  // namespace korv
