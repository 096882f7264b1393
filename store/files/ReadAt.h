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

}  // namespace korv
