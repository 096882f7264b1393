/*
 * Reads at most the first 64 KiB of a file and walks its RIFF chunks from offset 12. The file
 * passes only when every fmt chunk met is playable, one of them comes first, and a non-empty data
 * chunk follows.
 */
#include "app/gui/frame/WavFileCheck.h"

#include <cstring>

#include "store/files/ByteIO.h"
#include "store/files/WholeFile.h"

namespace korv {
namespace {

// The header chunks lie at the file's start; the samples need not be read.
constexpr std::size_t kHeaderReadLimit = 64 * 1024;
constexpr std::size_t kRiffHeader = 12;  // "RIFF", size, "WAVE"
constexpr std::size_t kChunkHeader = 8;  // id, size
constexpr std::size_t kFormatSize = 16;
constexpr std::uint16_t kPcm = 1, kFloat = 3, kExtensible = 0xFFFE;

bool IdAt(ConstBytes b, std::size_t off, const char* id) {
  return FitsIn(b, off, 4) && std::memcmp(b.data() + off, id, 4) == 0;
}

bool PlayableFormat(ConstBytes b, std::size_t off, std::uint32_t size) {
  // The fmt body must hold at least 16 bytes and lie inside what was read. It has the format at
  // offset 0, channels at 2, the sample rate at 4 and bits per sample at 14.
  if (size < kFormatSize || !FitsIn(b, off, kFormatSize)) return false;
  const std::uint16_t format = ReadU16(b, off);
  const std::uint16_t channels = ReadU16(b, off + 2);
  const std::uint32_t rate = ReadU32(b, off + 4);
  const std::uint16_t bits = ReadU16(b, off + 14);
  const bool known = format == kPcm || format == kFloat || format == kExtensible;
  return known && channels > 0 && rate > 0 && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
}

}  // namespace

bool IsPlayableWav(const std::string& path) {
  const WholeFile file = ReadWholeFilePlain(path, kHeaderReadLimit);
  if (!file.Ok()) return false;
  const ConstBytes b(file.bytes);
  if (!IdAt(b, 0, "RIFF") || !IdAt(b, 8, "WAVE")) return false;
  bool format = false;
  // The walk ends, and the file is refused, once no further 8-byte chunk header fits in the bytes
  // read. This also happens for a data chunk lying beyond the 64 KiB read.
  for (std::size_t off = kRiffHeader; FitsIn(b, off, kChunkHeader);) {
    const std::uint32_t size = ReadU32(b, off + 4);
    if (IdAt(b, off, "fmt ")) {
      format = PlayableFormat(b, off + kChunkHeader, size);
      // A fmt chunk that is not playable refuses the file at once, even if the data chunk would
      // follow.
      if (!format) return false;
    } else if (IdAt(b, off, "data")) {
      // A data chunk met before any fmt chunk refuses the file.
      return format && size > 0;
    }
    // For example, a chunk of size 5 moves the offset by 8 + 5 + 1 = 14 bytes.
    off += kChunkHeader + size + (size & 1);  // chunks are padded to even lengths
  }
  return false;
}

}  // namespace korv
