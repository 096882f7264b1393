#pragma once
// Reads at a file position without moving the file's own position, through interruptions and
// short reads.

#include <cstddef>
#include <cstdint>

namespace korv {

// True when all count bytes at offset of the open file fd were read into buffer.
bool PreadExactly(int fd, std::uint8_t* buffer, std::size_t count, std::int64_t offset);
// Up to count bytes at offset: how many were read before the end of the file or an error.
std::size_t PreadUpTo(int fd, std::uint8_t* buffer, std::size_t count, std::int64_t offset);
// The same into two buffers, the bytes from offset filling head and then tail, in one call where
// the file gives them at once (a record's header and its bytes, each where it belongs).
std::size_t PreadUpTo(int fd, std::uint8_t* head, std::size_t headCount, std::uint8_t* tail, std::size_t tailCount,
                      std::int64_t offset);

}  // namespace korv
