#pragma once
// The .bmp loader of the splash, help-bar and support pictures. The file is checked field by
// field before anything is used (a damaged or hostile file yields "not loaded", never a read
// outside the file) and decoded into rows that the GUI turns into an image.

#include <cstdint>
#include <string>
#include <vector>

#include "store/files/ByteIO.h"
#include "store/files/PathParts.h"

namespace korv {

struct DibColor {
  std::uint8_t red = 0, green = 0, blue = 0;
  bool operator==(const DibColor&) const = default;
};

// A decoded bitmap: rows top first, each row as stored in the file (stride bytes, 32-bit aligned,
// bitCount bits a pixel, the high bits of a byte first), plus the colour table for up to 8 bits.
struct DibImage {
  int width = 0;
  int height = 0;
  int bitCount = 0;
  std::size_t stride = 0;
  std::vector<DibColor> palette;  // only for 1, 4 and 8 bits a pixel
  std::vector<std::uint8_t> pixels;  // height * stride bytes, top row first
  std::uint32_t redMask = 0, greenMask = 0, blueMask = 0;  // for 16 and 32 bits a pixel

  // Every pixel as 0xAARRGGBB (alpha 0xFF), top row first, for QImage::Format_ARGB32.
  std::vector<std::uint32_t> ToArgb() const;
};

class CDibBitmap {
 public:
  CDibBitmap() = default;
  virtual ~CDibBitmap() = default;

  // True when the file is an uncompressed (or bit-field) Windows bitmap that decodes whole.
  bool LoadFile(const std::string& path);
  // The same from bytes in memory (the whole file, with its 14-byte file header).
  bool LoadBytes(ConstBytes file);

  bool IsLoaded() const { return loaded_; }
  const DibImage& Image() const { return image_; }
  const CPathParts& Source() const { return source_; }

 private:
  bool loaded_ = false;
  DibImage image_;
  CPathParts source_;
};

}  // namespace korv
