/*
 * Checks that CDibBitmap loads a bitmap from a file or from bytes into a DibImage whose ToArgb
 * lists pixels top row first. BmpBuilder writes each test's headers and rows at fixed offsets, so
 * a test can change one field or spoil one byte. The cases cover 24-, 16- and 4-bit pixels, colour
 * tables, run-length coded rows, and damaged headers, which must fail and leave nothing loaded.
 */
#include "store/images/DibBitmap.h"

#include <gtest/gtest.h>

#include <fstream>

#include "store/support/ScratchFolder.h"

namespace korv {
namespace {

using test::ScratchFolder;

// A bitmap file built field by field: file header, 40-byte information header, colour table,
// rows bottom first.
struct BmpBuilder {
  // The defaults are a 2 by 2, 24-bit, uncompressed image; each test changes only the fields it
  // needs.
  std::int32_t width = 2, height = 2;
  std::uint16_t bitCount = 24;
  std::uint32_t compression = 0, colorsUsed = 0;
  std::vector<std::uint8_t> table, rows;

  std::vector<std::uint8_t> Build() const {
    // The 54 bytes are the 14-byte file header and the 40-byte information header, and every field
    // not written stays zero. Offset 10 points past the colour table to the rows, and offset 2
    // holds the whole length, so bytes cut off afterwards leave that length too large.
    std::vector<std::uint8_t> b(54);
    WriteU16(b, 0, 0x4D42);
    WriteU32(b, 2, static_cast<std::uint32_t>(54 + table.size() + rows.size()));
    WriteU32(b, 10, static_cast<std::uint32_t>(54 + table.size()));
    WriteU32(b, 14, 40);
    WriteI32(b, 18, width);
    WriteI32(b, 22, height);
    WriteU16(b, 26, 1);
    WriteU16(b, 28, bitCount);
    WriteU32(b, 30, compression);
    WriteU32(b, 46, colorsUsed);
    b.insert(b.end(), table.begin(), table.end());
    b.insert(b.end(), rows.begin(), rows.end());
    return b;
  }
};

// Each row holds 2 pixels of 3 bytes, and the 6 bytes are padded to 8.
BmpBuilder TwoByTwo24() {
  BmpBuilder bmp;
  // bottom row: blue, green; top row: red, white (BGR, each row padded to 8 bytes)
  bmp.rows = {255, 0, 0, 0, 255, 0, 0, 0, 0, 0, 255, 255, 255, 255, 0, 0};
  return bmp;
}

// The file is written as Splash.bmp and opened as splash.BMP, so the name's case does not matter,
// and Source keeps the name as it was given. The stride is 6 bytes rounded up to 8, and the top
// row (red, white) comes before the bottom row (blue, green).
TEST(DibBitmap, Loads24BitFileTopRowFirstWithoutPalette) {
  ScratchFolder dir;
  auto bytes = TwoByTwo24().Build();
  std::ofstream(dir / "Splash.bmp", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  CDibBitmap bitmap;
  ASSERT_TRUE(bitmap.LoadFile(dir / "splash.BMP"));
  EXPECT_EQ(bitmap.Source().FileName(), "splash.BMP");
  const DibImage& image = bitmap.Image();
  EXPECT_EQ(image.width, 2);
  EXPECT_EQ(image.height, 2);
  EXPECT_EQ(image.bitCount, 24);
  EXPECT_EQ(image.stride, 8u);
  EXPECT_TRUE(image.palette.empty());
  EXPECT_EQ(image.ToArgb(), (std::vector<std::uint32_t>{0xFFFF0000, 0xFFFFFFFF, 0xFF0000FF, 0xFF00FF00}));
  EXPECT_FALSE(CDibBitmap().LoadFile(dir / "absent.bmp"));
}

TEST(DibBitmap, Indexed4BitWithColourTable) {
  BmpBuilder bmp;
  bmp.width = 3;
  bmp.height = -1;  // top-down
  bmp.bitCount = 4;
  bmp.colorsUsed = 2;
  bmp.table = {0, 0, 0, 0, 10, 20, 30, 0};  // black, then (30,20,10)
  // Three 4-bit pixels take 12 bits, which are 2 bytes padded to 4, and each byte's high nibble
  // comes first. The indices 1, 0, 1 give (30,20,10) = 0xFF1E140A, then black, then 0xFF1E140A
  // again, because table entries are stored blue, green, red, then a spare byte.
  bmp.rows = {0x10, 0x10, 0, 0};
  CDibBitmap bitmap;
  ASSERT_TRUE(bitmap.LoadBytes(bmp.Build()));
  EXPECT_EQ(bitmap.Image().palette, (std::vector<DibColor>{{0, 0, 0}, {30, 20, 10}}));
  EXPECT_EQ(bitmap.Image().ToArgb(), (std::vector<std::uint32_t>{0xFF1E140A, 0xFF000000, 0xFF1E140A}));
}

TEST(DibBitmap, SixteenBitDefaultsToFiveFiveFive) {
  BmpBuilder bmp;
  bmp.width = 1;
  bmp.height = 1;
  bmp.bitCount = 16;
  // Read little-endian this is 0x7C00, so bits 10 to 14 are set. That is a red of 31 out of 31,
  // which becomes 0xFF.
  bmp.rows = {0x00, 0x7C, 0, 0};  // pure red
  CDibBitmap bitmap;
  ASSERT_TRUE(bitmap.LoadBytes(bmp.Build()));
  EXPECT_EQ(bitmap.Image().ToArgb(), (std::vector<std::uint32_t>{0xFFFF0000}));
}

TEST(DibBitmap, RefusesDamagedHeaders) {
  struct Case {
    const char* what;
    void (*spoil)(BmpBuilder&, std::vector<std::uint8_t>&);
  } cases[] = {
      {"not BM", [](BmpBuilder&, std::vector<std::uint8_t>& b) { b[0] = 'X'; }},
      {"short header", [](BmpBuilder&, std::vector<std::uint8_t>& b) { b.resize(40); }},
      {"short pixels", [](BmpBuilder&, std::vector<std::uint8_t>& b) { b.pop_back(); }},
      {"huge width", [](BmpBuilder&, std::vector<std::uint8_t>& b) { WriteI32(b, 18, 0x7FFFFFFF); }},
      {"zero width", [](BmpBuilder&, std::vector<std::uint8_t>& b) { WriteI32(b, 18, 0); }},
      {"zero height", [](BmpBuilder&, std::vector<std::uint8_t>& b) { WriteI32(b, 22, 0); }},
      {"most negative height", [](BmpBuilder&, std::vector<std::uint8_t>& b) { WriteI32(b, 22, INT32_MIN); }},
      {"odd bit count", [](BmpBuilder&, std::vector<std::uint8_t>& b) { WriteU16(b, 28, 7); }},
      {"run-length coding on 24 bits", [](BmpBuilder&, std::vector<std::uint8_t>& b) { WriteU32(b, 30, 1); }},
      {"unknown compression", [](BmpBuilder&, std::vector<std::uint8_t>& b) { WriteU32(b, 30, 4); }},
      {"colour count past the table", [](BmpBuilder&, std::vector<std::uint8_t>& b) { WriteU32(b, 46, 0xFFFFFFFF); }},
      {"header size past the file", [](BmpBuilder&, std::vector<std::uint8_t>& b) { WriteU32(b, 14, 0x7FFFFFFF); }},
      {"two planes", [](BmpBuilder&, std::vector<std::uint8_t>& b) { WriteU16(b, 26, 2); }},
  };
  // Each case spoils a fresh, valid 2 by 2 file, so any failure comes from the one change alone.
  for (const Case& c : cases) {
    BmpBuilder bmp = TwoByTwo24();
    std::vector<std::uint8_t> bytes = bmp.Build();
    c.spoil(bmp, bytes);
    CDibBitmap bitmap;
    EXPECT_FALSE(bitmap.LoadBytes(bytes)) << c.what;
    EXPECT_FALSE(bitmap.IsLoaded()) << c.what;
  }
}

// Compression 1 is used for 8-bit pixels and 2 for any other depth. The table's indices 0, 1 and 2
// are black, white and red.
BmpBuilder Rle(int width, int height, int bits, std::vector<std::uint8_t> codes) {
  BmpBuilder bmp;
  bmp.width = width;
  bmp.height = height;
  bmp.bitCount = static_cast<std::uint16_t>(bits);
  bmp.compression = bits == 8 ? 1 : 2;
  bmp.colorsUsed = 3;
  bmp.table = {0, 0, 0, 0, 255, 255, 255, 0, 0, 0, 255, 0};  // black, white, red
  bmp.rows = std::move(codes);
  return bmp;
}

// These are the ARGB values of table entries 0, 1 and 2.
constexpr std::uint32_t B = 0xFF000000, W = 0xFFFFFFFF, R = 0xFFFF0000;

// In the first case the bottom row is decoded first: a run of four 1s, then end of line, then the
// literal 0,1,2 with one pad byte, then a run of one 1. In the last case the literal asks for 9
// pixels but only 1 byte follows, so decoding stops and x=1 stays black.
TEST(DibBitmap, RunLengthCodedRowsAreDecoded) {
  struct Case {
    const char* what;
    BmpBuilder bmp;
    std::vector<std::uint32_t> argb;
  } cases[] = {
      {"8-bit runs, end of line, literal with padding",
       Rle(4, 2, 8, {4, 1, 0, 0, 0, 3, 0, 1, 2, 0, 1, 1, 0, 1}), {B, W, R, W, W, W, W, W}},
      {"4-bit run of alternating nibbles", Rle(3, 1, 4, {3, 0x12, 0, 1}), {W, R, W}},
      {"4-bit literal", Rle(3, 1, 4, {0, 3, 0x21, 0x10, 0, 1}), {R, W, W}},
      {"delta skips pixels", Rle(2, 2, 8, {0, 2, 1, 1, 1, 2, 0, 1}), {B, R, B, B}},
      {"runs past the row and rows past the top are dropped",
       Rle(2, 1, 8, {255, 1, 0, 0, 5, 2, 0, 2, 255, 255, 9, 1}), {W, W}},
      {"a literal cut short ends decoding", Rle(2, 1, 8, {1, 2, 0, 9, 1}), {R, B}},
  };
  for (const Case& c : cases) {
    CDibBitmap bitmap;
    ASSERT_TRUE(bitmap.LoadBytes(c.bmp.Build())) << c.what;
    EXPECT_EQ(bitmap.Image().ToArgb(), c.argb) << c.what;
  }
}

// A 30000 by 30000 image is 900 million pixels.
TEST(DibBitmap, RunLengthCodingOnlyWhereItBelongs) {
  EXPECT_FALSE(CDibBitmap().LoadBytes(Rle(2, -1, 8, {0, 1}).Build())) << "top-down coded";
  BmpBuilder wrongBits = Rle(2, 1, 4, {0, 1});
  wrongBits.compression = 1;
  EXPECT_FALSE(CDibBitmap().LoadBytes(wrongBits.Build())) << "RLE8 on 4 bits";
  EXPECT_FALSE(CDibBitmap().LoadBytes(Rle(30000, 30000, 8, {0, 1}).Build())) << "too large to decode";
}

// All 257 table entries are in the file, so the count alone is what makes the load fail.
TEST(DibBitmap, EightBitColourCountAboveTwoFiftySixIsRefused) {
  BmpBuilder bmp;
  bmp.width = 1;
  bmp.height = 1;
  bmp.bitCount = 8;
  bmp.colorsUsed = 257;
  bmp.table.assign(257 * 4, 0);
  bmp.rows = {0, 0, 0, 0};
  EXPECT_FALSE(CDibBitmap().LoadBytes(bmp.Build()));
}

}  // namespace
}  // namespace korv
