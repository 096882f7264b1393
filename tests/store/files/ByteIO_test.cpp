/*
 * Checks the little-endian readers and writers at byte offsets, the fixed-width text fields and
 * the CRC-32. An access that does not fit wholly inside the buffer reads zero and writes nothing.
 */
#include "store/files/ByteIO.h"
#include "store/files/Crc32.h"
#include "store/files/FixedText.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace korv {
namespace {

TEST(ByteIO, ReadsAndWritesLittleEndianAtOffsets) {
  std::array<std::uint8_t, 12> buf{};
  // The values overlap nothing: 2 bytes at offset 1, 4 at offset 3 and 4 at offset 7, in a 12-byte
  // buffer.
  WriteU16(buf, 1, 0xBEEF);
  WriteU32(buf, 3, 0x01020304);
  WriteI32(buf, 7, -2);
  EXPECT_EQ(buf[1], 0xEF);
  EXPECT_EQ(buf[2], 0xBE);
  EXPECT_EQ(buf[3], 0x04);
  EXPECT_EQ(buf[6], 0x01);
  EXPECT_EQ(ReadU16(buf, 1), 0xBEEF);
  EXPECT_EQ(ReadU32(buf, 3), 0x01020304u);
  EXPECT_EQ(ReadI32(buf, 7), -2);
  WriteF32(buf, 0, 3.5f);
  EXPECT_FLOAT_EQ(ReadF32(buf, 0), 3.5f);
}

TEST(ByteIO, AccessOutsideTheBufferReadsZeroAndWritesNothing) {
  std::array<std::uint8_t, 4> buf{1, 2, 3, 4};
  // Offset 1 plus four bytes runs past the 4-byte end, so the read gives 0 rather than a partial
  // value.
  EXPECT_EQ(ReadU32(buf, 1), 0u);
  EXPECT_EQ(ReadU16(buf, 3), 0u);
  EXPECT_EQ(ReadU8(buf, 4), 0u);
  WriteU32(buf, 2, 0xFFFFFFFF);
  // A SIZE_MAX offset must not wrap around to a valid position.
  WriteU16(buf, SIZE_MAX, 7);
  EXPECT_EQ(buf, (std::array<std::uint8_t, 4>{1, 2, 3, 4}));
}

TEST(FixedText, WritingCutsToTheFieldAndZeroFills) {
  std::array<std::uint8_t, 8> buf;
  buf.fill(0xAA);
  // By default a 4-byte field holds at most three characters and a terminating zero; bytes past
  // the field are left as they were.
  WriteFixedText(buf, 2, 4, "abcdef");
  EXPECT_EQ(ReadFixedText(buf, 2, 4), "abc");
  EXPECT_EQ(buf[5], 0);
  EXPECT_EQ(buf[6], 0xAA);
  // With the terminator optional, the text may fill the whole field.
  WriteFixedText(buf, 0, 8, "12345678", Terminator::Optional);
  EXPECT_EQ(ReadFixedText(buf, 0, 8), "12345678");
  EXPECT_EQ(ReadFixedText(buf, 4, 100), "5678");  // stops at the buffer's end
}

TEST(Crc32, GivesTheCheckOfZipAndTellsAFlippedBit) {
  const std::string text = "123456789";
  const ConstBytes bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  // This is the standard check value for the nine digits, and an empty span gives 0.
  EXPECT_EQ(Crc32(bytes), 0xCBF43926u);
  EXPECT_EQ(Crc32({}), 0u);
  std::array<std::uint8_t, 9> flipped{};
  std::copy(bytes.begin(), bytes.end(), flipped.begin());
  flipped[4] ^= 0x10;
  EXPECT_NE(Crc32(flipped), 0xCBF43926u);
}

}  // namespace
}  // namespace korv
