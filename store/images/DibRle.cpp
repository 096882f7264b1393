/*
 * Decodes the run-length coded pixel data of 8- and 4-bit bitmaps into a caller's row buffer.
 * DecodeDibRle reads two-byte codes and drives an RleCanvas, which keeps the write position and
 * stores one palette index per Put, packing two indices per byte at 4 bits. PixelOf picks the
 * index for the n-th pixel of a run or literal. Escape codes end a line, end the bitmap or move
 * the position, and decoding stops early at the data's end or once the position passes the last
 * row.
 */
#include "store/images/DibRle.h"

#include <algorithm>

namespace korv {

namespace {

// Holds a reference to the caller's rows, so it must not outlive that vector.
class RleCanvas {
 public:
  RleCanvas(int bitCount, int width, int height, std::size_t stride, std::vector<std::uint8_t>& rows)
      : bits_(bitCount), width_(width), height_(height), stride_(stride), rows_(rows) {}

  // The position saturates at the row's end, so endless runs cannot overflow it.
  void Put(unsigned index) {
    if (x_ >= width_) return;
    // Past the last row nothing is written, but x still advances so the row-end check above keeps
    // holding.
    if (y_ < height_) {
      std::size_t at = static_cast<std::size_t>(y_) * stride_;
      if (bits_ == 8) {
        rows_[at + x_] = static_cast<std::uint8_t>(index);
      } else {
        std::uint8_t& byte = rows_[at + x_ / 2];
        // Even x takes the high nibble and odd x the low one: x = 3 writes the low nibble of byte
        // 1 and keeps its high nibble.
        byte = static_cast<std::uint8_t>(x_ % 2 ? (byte & 0xF0) | (index & 0x0F) : (byte & 0x0F) | (index << 4));
      }
    }
    ++x_;
  }
  void NextLine() { x_ = 0, ++y_; }
  // Deltas come from unsigned bytes and are clamped, so a delta beyond the last row makes Done
  // true and ends decoding.
  void Move(int dx, int dy) { x_ = std::min(x_ + dx, width_), y_ = std::min(y_ + dy, height_); }
  bool Done() const { return y_ >= height_; }

 private:
  int bits_, width_, height_;
  std::size_t stride_;
  std::vector<std::uint8_t>& rows_;
  int x_ = 0, y_ = 0;
};

// The pixel n of a run or literal: whole bytes at 8 bits, alternating nibbles at 4.
unsigned PixelOf(std::uint8_t value, int n, int bits) {
  if (bits == 8) return value;
  return n % 2 ? value & 0x0F : value >> 4;
}

}  // namespace

void DecodeDibRle(ConstBytes data, int bitCount, int width, int height, std::size_t stride,
                  std::vector<std::uint8_t>& rows) {
  if (bitCount != 8 && bitCount != 4) return;
  RleCanvas canvas(bitCount, width, height, stride, rows);
  std::size_t at = 0;
  while (at + 2 <= data.size() && !canvas.Done()) {
    int count = data[at], code = data[at + 1];
    at += 2;
    if (count > 0) {
      // At 4 bits the run alternates the code's nibbles: count 5 with code 0x12 puts 1, 2, 1, 2,
      // 1.
      for (int n = 0; n < count; ++n) canvas.Put(PixelOf(static_cast<std::uint8_t>(code), n, bitCount));
    } else if (code == 0) {
      canvas.NextLine();
    } else if (code == 1) {
      return;
    } else if (code == 2) {
      if (at + 2 > data.size()) return;
      canvas.Move(data[at], data[at + 1]);
      at += 2;
    } else {
      // A 4-bit literal of 5 pixels takes (5 + 1) / 2 = 3 bytes.
      std::size_t bytes = bitCount == 8 ? code : (code + 1) / 2;
      if (at + bytes > data.size()) return;
      for (int n = 0; n < code; ++n) canvas.Put(PixelOf(data[at + (bitCount == 8 ? n : n / 2)], n, bitCount));
      // With 3 bytes it skips 4, so the next code starts at an even offset.
      at += bytes + (bytes % 2);  // literals end on a 16-bit boundary
    }
  }
}

}  // namespace korv
