/*
 * Loads a .bmp from a path or from bytes. It checks the 14-byte file header, then turns the
 * information header into a Layout once every field has passed its checks. It places the colour
 * table and the pixels after that header, decodes RLE rows into a zero-filled buffer, and copies
 * the rows top first into a DibImage with its palette and masks. ToArgb then turns those stored
 * rows into one 32-bit value per pixel.
 */
#include "store/images/DibBitmap.h"

#include <algorithm>
#include <optional>

#include "store/images/DibRle.h"
#include "store/files/WholeFile.h"

namespace korv {

namespace {

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::size_t kInfoHeaderSize = 40;
constexpr std::uint16_t kBitmapType = 0x4D42;  // "BM"
constexpr std::uint32_t kCompressionRgb = 0;
constexpr std::uint32_t kCompressionRle8 = 1;
constexpr std::uint32_t kCompressionRle4 = 2;
constexpr std::uint32_t kCompressionBitFields = 3;
// This cap applies only to RLE images, whose decoded size does not depend on the file's length.
constexpr std::uint64_t kMaxRlePixelBytes = 16u << 20;  // a small coded file cannot ask for more
constexpr std::int32_t kMaxSide = 32768;

// Offsets in the information header.
constexpr std::size_t kHeaderSize = 0, kWidth = 4, kHeight = 8, kPlanes = 12, kBitCount = 14,
                      kCompression = 16, kColorsUsed = 32;

bool SupportedBitCount(int bits) {
  return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

struct Layout {
  int width, height, bitCount;
  bool bottomUp;
  std::uint32_t compression;
  std::uint64_t tableEntries;  // entries of 4 bytes between the header and the pixels
  std::size_t headerSize;
};

std::optional<Layout> ReadLayout(ConstBytes info) {
  std::uint32_t headerSize = ReadU32(info, kHeaderSize);
  // The header must be at least 40 bytes and must fit in the bytes that follow the file header.
  if (headerSize < kInfoHeaderSize || headerSize > info.size()) return std::nullopt;
  std::int32_t width = ReadI32(info, kWidth);
  std::int32_t height = ReadI32(info, kHeight);
  int bits = ReadU16(info, kBitCount);
  std::uint32_t compression = ReadU32(info, kCompression);
  std::uint32_t colorsUsed = ReadU32(info, kColorsUsed);
  // A negative height marks rows stored top first; a zero height or a side over 32768 is refused.
  if (width <= 0 || width > kMaxSide || height == 0 || height < -kMaxSide || height > kMaxSide) return std::nullopt;
  if (ReadU16(info, kPlanes) != 1 || !SupportedBitCount(bits)) return std::nullopt;
  // Bit fields are taken only at 16 or 32 bits, RLE8 only at 8 bits and RLE4 only at 4 bits.
  bool bitFields = compression == kCompressionBitFields && (bits == 16 || bits == 32);
  bool rle = (compression == kCompressionRle8 && bits == 8) || (compression == kCompressionRle4 && bits == 4);
  if (compression != kCompressionRgb && !bitFields && !rle) return std::nullopt;
  if (rle && height < 0) return std::nullopt;  // coded rows are always bottom first
  std::uint64_t entries;
  if (bits <= 8) {
    // At 4 bits with colorsUsed 0 the table has 16 entries; colorsUsed 20 is refused, being more
    // than 16.
    entries = colorsUsed ? colorsUsed : (1u << bits);
    if (entries > (1u << bits)) return std::nullopt;
  } else {
    // Above 8 bits the table holds colorsUsed entries, plus three for the masks behind a plain
    // 40-byte header. A 32-bit bit-field file with colorsUsed 0 thus puts its pixels 52 bytes into
    // the header data.
    entries = colorsUsed + (bitFields && headerSize == kInfoHeaderSize ? 3 : 0);
  }
  // Height is kept positive, and its sign becomes bottomUp.
  return Layout{width, height < 0 ? -height : height, bits, height > 0, compression, entries, headerSize};
}

void DefaultMasks(DibImage& image) {
  if (image.bitCount == 16) {
    // 16 bits default to five bits each for red, green and blue, 32 bits to a byte each; 24-bit
    // pixels get masks too, but ToArgb never uses them.
    image.redMask = 0x7C00, image.greenMask = 0x03E0, image.blueMask = 0x001F;
  } else {
    image.redMask = 0xFF0000, image.greenMask = 0x00FF00, image.blueMask = 0x0000FF;
  }
}

// The colour table of a bitmap of up to 8 bits a pixel; {blue, green, red, unused} entries.
void ReadPalette(ConstBytes info, const Layout& layout, DibImage& image) {
  if (layout.bitCount > 8) return;
  for (std::uint64_t i = 0; i < layout.tableEntries; ++i) {
    std::size_t at = layout.headerSize + static_cast<std::size_t>(i) * 4;
    // Each stored entry is blue, green, red, then an unused fourth byte that is skipped.
    image.palette.push_back({info[at + 2], info[at + 1], info[at]});
  }
}

// Bit fields sit right after the 40 bytes: in the colour table of a plain header, inside a
// larger header.
void ReadMasks(ConstBytes info, const Layout& layout, DibImage& image) {
  DefaultMasks(image);
  if (layout.compression != kCompressionBitFields) return;
  image.redMask = ReadU32(info, kInfoHeaderSize);
  image.greenMask = ReadU32(info, kInfoHeaderSize + 4);
  image.blueMask = ReadU32(info, kInfoHeaderSize + 8);
}

std::uint8_t Channel(std::uint32_t value, std::uint32_t mask) {
  if (mask == 0) return 0;
  int shift = 0;
  while (!(mask & (1u << shift))) ++shift;
  // The mask is shifted to its lowest set bit, and the value is scaled from 0..top to 0..255. With
  // mask 0x7C00, the shift is 10 and top is 31, so a field of 16 gives 16 * 255 / 31 = 131.
  std::uint32_t top = mask >> shift;
  return static_cast<std::uint8_t>(std::uint64_t((value & mask) >> shift) * 255u / top);
}

}  // namespace

bool CDibBitmap::LoadFile(const std::string& path) {
  // The image is marked not loaded before anything else, so any failure leaves it that way.
  loaded_ = false;
  // The path is recorded even when the load fails.
  source_ = CPathParts(path, CPathParts::kSplit);
  const WholeFile file = ReadWholeFilePlain(path);
  return file.Ok() && LoadBytes(file.bytes);
}

bool CDibBitmap::LoadBytes(ConstBytes file) {
  loaded_ = false;
  image_ = DibImage{};
  // At least 54 bytes are needed, two headers' worth, starting with the "BM" type.
  if (file.size() < kFileHeaderSize + kInfoHeaderSize || ReadU16(file, 0) != kBitmapType) return false;
  // Every later offset counts from the start of the information header.
  ConstBytes info = file.subspan(kFileHeaderSize);
  std::optional<Layout> layout = ReadLayout(info);
  if (!layout) return false;

  // Rows are padded to 4 bytes: 10 pixels at 24 bits are 240 bits, (240 + 31) / 32 = 8 words, so
  // 32 bytes.
  std::uint64_t stride = ((static_cast<std::uint64_t>(layout->width) * layout->bitCount + 31) / 32) * 4;
  std::uint64_t pixelStart = layout->headerSize + layout->tableEntries * 4;
  std::uint64_t pixelBytes = stride * static_cast<std::uint64_t>(layout->height);
  // The pixels are found after the header and table, not through the file header's pixel offset.
  if (pixelStart > info.size()) return false;
  ConstBytes data = info.subspan(static_cast<std::size_t>(pixelStart));

  // Coded rows are decoded first; plain rows are used where they lie.
  std::vector<std::uint8_t> decoded;
  if (layout->compression == kCompressionRle8 || layout->compression == kCompressionRle4) {
    if (pixelBytes > kMaxRlePixelBytes) return false;
    // Zero-filled, so pixels the coded stream never reaches keep colour index 0.
    decoded.assign(static_cast<std::size_t>(pixelBytes), 0);
    DecodeDibRle(data, layout->bitCount, layout->width, layout->height, static_cast<std::size_t>(stride), decoded);
    data = decoded;
  }
  // Plain data must hold every row; a decoded buffer always has exactly pixelBytes.
  if (pixelBytes > data.size()) return false;

  image_.width = layout->width;
  image_.height = layout->height;
  image_.bitCount = layout->bitCount;
  image_.stride = static_cast<std::size_t>(stride);
  ReadPalette(info, *layout, image_);
  ReadMasks(info, *layout, image_);
  image_.pixels.resize(static_cast<std::size_t>(pixelBytes));
  for (int row = 0; row < layout->height; ++row) {
    // With height 3 stored bottom up, output row 0 comes from file row 2.
    int fileRow = layout->bottomUp ? layout->height - 1 - row : row;
    const std::uint8_t* from = data.data() + static_cast<std::uint64_t>(fileRow) * stride;
    // Each row is copied with its padding, so pixels keeps the file's stride.
    std::copy_n(from, image_.stride, image_.pixels.begin() + static_cast<std::ptrdiff_t>(row * stride));
  }
  loaded_ = true;
  return true;
}

std::vector<std::uint32_t> DibImage::ToArgb() const {
  std::vector<std::uint32_t> out;
  out.reserve(static_cast<std::size_t>(width) * height);
  auto argb = [](std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return 0xFF000000u | (std::uint32_t(r) << 16) | (std::uint32_t(g) << 8) | b;
  };
  for (int y = 0; y < height; ++y) {
    ConstBytes row(pixels.data() + y * stride, stride);
    for (int x = 0; x < width; ++x) {
      if (bitCount <= 8) {
        std::size_t bit = static_cast<std::size_t>(x) * bitCount;
        // Pixels are taken high bits first: at 4 bits, x = 3 is bit 12, byte 1, shift 8 - 4 - 4 =
        // 0, so the low nibble. At 1 bit, x = 0 shifts by 7.
        unsigned index = (row[bit / 8] >> (8 - bitCount - bit % 8)) & ((1u << bitCount) - 1);
        // An index past the end of the table is drawn black.
        DibColor c = index < palette.size() ? palette[index] : DibColor{};
        out.push_back(argb(c.red, c.green, c.blue));
      } else if (bitCount == 24) {
        std::size_t at = static_cast<std::size_t>(x) * 3;
        out.push_back(argb(row[at + 2], row[at + 1], row[at]));
      } else {
        // A 16-bit pixel is two bytes and a 32-bit pixel four; each channel is scaled through
        // Channel with its mask.
        std::uint32_t v = bitCount == 16 ? ReadU16(row, x * 2u) : ReadU32(row, x * 4u);
        out.push_back(argb(Channel(v, redMask), Channel(v, greenMask), Channel(v, blueMask)));
      }
    }
  }
  return out;
}

}  // namespace korv
