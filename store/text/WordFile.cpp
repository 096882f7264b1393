// Word files and default.lan: read whole into memory, then taken apart with bounds-checked
// field access, so that a damaged or hostile file can only give wrong texts.

#include "store/text/WordFile.h"

#include <cctype>
#include <cstring>

#include "store/files/FixedText.h"
#include "store/files/ReadHold.h"
#include "store/files/SafeStdioFile.h"
#include "store/files/WholeFile.h"

namespace korv {
namespace {

constexpr unsigned kReadMode = FileMode::modeRead | FileMode::shareDenyNone | FileMode::typeBinary;

// The file read whole after one quick try at its open (the window's thread reads the texts);
// held tells a file another program holds.
WholeFile ReadWholeFileAtOnce(const std::string& path, bool& held) {
  CSafeStdioFile file;
  held = false;
  // On failure, held is worked out from the cause, and only a not-found cause counts as missing.
  if (file.TryOpen(path, kReadMode)) return ReadWholeFile(file);
  held = HeldByPeer(file.LastCause());
  return {{}, file.LastCause() == kCauseFileNotFound ? ReadFailure::kMissing : ReadFailure::kError};
}
constexpr unsigned kWriteMode = FileMode::modeCreate | FileMode::modeWrite |
                                FileMode::shareDenyNone | FileMode::typeBinary;

// Each byte is sign-extended before adding, and the sum wraps at 16 bits: 0x01 and 0xFF add to 1 +
// (-1) = 0. A span shorter than count sums only what it has.
std::uint16_t SignedByteSum(ConstBytes bytes, std::size_t count) {
  std::uint16_t sum = 0;
  for (std::size_t i = 0; i < count && i < bytes.size(); ++i)
    sum = static_cast<std::uint16_t>(sum + static_cast<std::int8_t>(bytes[i]));
  return sum;
}

// This is an 8-bit sum that wraps: "ab" gives 97 + 98 = 195.
std::uint8_t ByteSum(std::string_view text) {
  std::uint8_t sum = 0;
  for (char c : text) sum = static_cast<std::uint8_t>(sum + static_cast<std::uint8_t>(c));
  return sum;
}

bool WriteWholeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  CSafeStdioFile file;
  if (!file.Open(path, kWriteMode)) return false;
  // Cutting the length to 0 leaves no bytes of a longer earlier file behind the new ones.
  return file.SetLength(0) && file.Write(bytes.data(), bytes.size());
}

bool IsWordFileHeader(ConstBytes bytes) {
  // A file shorter than the 302-byte header is refused before memcmp or ReadU16 can reach past its
  // end. The check at 300 covers bytes 0 to 299.
  if (bytes.size() < kWordFileHeaderSize) return false;
  if (std::memcmp(bytes.data(), kWordFileMagic, kWordFileMagicSize) != 0) return false;
  return ReadU16(bytes, kWordFileCheckOffset) == WordFileHeaderSum(bytes);
}

// There is no bounds check here: callers first confirm with FitsIn that offset plus length lies
// inside bytes.
std::string_view TextAt(ConstBytes bytes, std::size_t offset, std::size_t length) {
  return {reinterpret_cast<const char*>(bytes.data()) + offset, length};
}

// The record layout of one entry: key and text lengths, their byte sums, then both texts.
void AppendRecord(std::vector<std::uint8_t>& out, const WordEntry& entry) {
  // The header is eight bytes: key length at 0, key sum at 2, text length at 4 and text sum at 6.
  // Bytes 3 and 7 stay zero.
  std::uint8_t header[kWordRecordHeaderSize] = {};
  WriteU16(header, 0, static_cast<std::uint16_t>(entry.key.size()));
  header[2] = ByteSum(entry.key);
  WriteU16(header, 4, static_cast<std::uint16_t>(entry.text.size()));
  header[6] = ByteSum(entry.text);
  out.insert(out.end(), header, header + kWordRecordHeaderSize);
  out.insert(out.end(), entry.key.begin(), entry.key.end());
  out.insert(out.end(), entry.text.begin(), entry.text.end());
}

bool IsSafeExtension(std::string_view extension) {
  // The size must stay below the 4-byte field, so 1 to 3 characters are allowed: "eng" passes,
  // while "en-" and "" fail.
  if (extension.empty() || extension.size() >= kLanguageExtensionSize) return false;
  for (char c : extension)
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  return true;
}

}  // namespace

std::uint16_t WordFileHeaderSum(ConstBytes header) {
  return SignedByteSum(header, kWordFileCheckOffset);
}

std::int16_t LanguageChoiceSum(ConstBytes record) {
  return static_cast<std::int16_t>(SignedByteSum(record, kLanguageChoiceCheckOffset));
}

int ParseWordFile(ConstBytes bytes,
                  const std::function<void(int position, std::string_view text)>& onText) {
  if (!IsWordFileHeader(bytes)) return 255;
  int result = 0;
  std::size_t offset = kWordFileHeaderSize;
  // The loop stops once fewer than 8 bytes remain for a record header, so such a tail ends the
  // read with the result so far.
  for (int position = 0; FitsIn(bytes, offset, kWordRecordHeaderSize); ++position) {
    std::size_t keyLength = ReadU16(bytes, offset);
    std::size_t textLength = ReadU16(bytes, offset + 4);
    std::size_t keyOffset = offset + kWordRecordHeaderSize;
    // Both lengths come from the file, so the texts are checked to fit before TextAt views them.
    // Earlier records have already gone to onText.
    if (!FitsIn(bytes, keyOffset, keyLength + textLength)) return 255;  // cut short
    std::string_view key = TextAt(bytes, keyOffset, keyLength);
    std::string_view text = TextAt(bytes, keyOffset + keyLength, textLength);
    // A sum mismatch only marks the result 255; the text is still passed on and reading goes on.
    if (ByteSum(key) != bytes[offset + 2] || ByteSum(text) != bytes[offset + 6]) result = 255;
    onText(position, text);
    offset = keyOffset + keyLength + textLength;
  }
  return result;
}

int ReadWordFile(const std::string& path,
                 const std::function<void(int position, std::string_view text)>& onText) {
  bool held = false;
  const WholeFile whole = ReadWholeFileAtOnce(path, held);
  // held is tested before Ok, so a held file answers 253 rather than 255.
  if (held) return kWordFileHeldByPeer;
  if (!whole.Ok()) return 255;
  return ParseWordFile(whole.bytes, onText);
}

bool WriteWordFile(const std::string& path, const std::vector<WordEntry>& entries) {
  // The header is zero-filled with the magic copied in, then the sum of bytes 0 to 299 is stored
  // at 300, as IsWordFileHeader checks it.
  std::vector<std::uint8_t> bytes(kWordFileHeaderSize, 0);
  std::memcpy(bytes.data(), kWordFileMagic, kWordFileMagicSize);
  WriteU16(bytes, kWordFileCheckOffset, WordFileHeaderSum(bytes));
  for (const WordEntry& entry : entries) {
    // Lengths are stored in 16 bits, so a longer text is refused. The bytes are only in memory
    // here, so nothing reaches the file.
    if (entry.key.size() > kWordTextMaxLength || entry.text.size() > kWordTextMaxLength)
      return false;
    AppendRecord(bytes, entry);
  }
  return WriteWholeFile(path, bytes);
}

bool ReadLanguageChoiceFile(const std::string& path, LanguageChoice& choice, bool* held) {
  bool heldNow = false;
  const WholeFile whole = ReadWholeFileAtOnce(path, heldNow);
  // held is reported whether or not the read then succeeds.
  if (held) *held = heldNow;
  const ConstBytes bytes(whole.bytes);
  if (!whole.Ok() || bytes.size() < kLanguageChoiceSize) return false;
  if (ReadI16(bytes, kLanguageChoiceCheckOffset) != LanguageChoiceSum(bytes)) return false;
  std::string extension = ReadFixedText(bytes, kLanguageExtensionOffset, kLanguageExtensionSize);
  // choice is filled only after every check passes, so a false answer leaves it as it was.
  if (!IsSafeExtension(extension)) return false;
  choice.name = ReadFixedText(bytes, kLanguageNameOffset, kLanguageNameSize);
  choice.extension = extension;
  return true;
}

bool WriteLanguageChoiceFile(const std::string& path, const LanguageChoice& choice) {
  // Bytes 0 to 99 stay zero. The check over bytes 0 to 203 is written last, so it covers the name
  // at 100 and the extension at 200.
  std::vector<std::uint8_t> bytes(kLanguageChoiceSize, 0);
  WriteFixedText(bytes, kLanguageNameOffset, kLanguageNameSize, choice.name);
  WriteFixedText(bytes, kLanguageExtensionOffset, kLanguageExtensionSize, choice.extension);
  WriteI16(bytes, kLanguageChoiceCheckOffset, LanguageChoiceSum(bytes));
  return WriteWholeFile(path, bytes);
}

}  // namespace korv
