#pragma once
// Run-length coded bitmap rows (8 and 4 bits a pixel), as some .bmp files store them.

#include <cstdint>
#include <vector>

#include "store/files/ByteIO.h"

namespace korv {

// Decodes into rows of stride bytes, bottom row first as the file has them (rows must hold
// height * stride zero bytes). Runs past a row's end or past the last row are dropped and a
// code cut short by the end of the data ends decoding: damage loses pixels, never memory.
void DecodeDibRle(ConstBytes data, int bitCount, int width, int height, std::size_t stride,
                  std::vector<std::uint8_t>& rows);

}  // namespace korv
