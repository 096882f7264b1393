// The .bmp decoder meets files from the install folder; whatever their bytes, it must answer
// "not loaded" or a whole image, and the image must convert without reading past its rows.
#include <cstddef>
#include <cstdint>

#include "store/images/DibBitmap.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  korv::CDibBitmap bitmap;
  if (bitmap.LoadBytes(korv::ConstBytes(data, size))) {
    const korv::DibImage& image = bitmap.Image();
    // Keep the conversion cheap for huge but valid headers.
    if (static_cast<std::size_t>(image.width) * image.height <= (1u << 20)) image.ToArgb();
  }
  return 0;
}
