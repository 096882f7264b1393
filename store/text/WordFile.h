#pragma once
// The suite's binary word files (numbered user-interface texts, one file per range and language)
// and the language choice file default.lan. A sibling tool of the suite writes both; this program
// reads them, and its own build writes the English word files with WriteWordFile.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "store/files/ByteIO.h"

namespace korv {

constexpr std::size_t kWordFileHeaderSize = 302;
constexpr std::size_t kWordFileCheckOffset = 300;
constexpr std::size_t kWordRecordHeaderSize = 8;
constexpr char kWordFileMagic[] = "Velmar Binary Word File";  // stored with its zero: 24 bytes
constexpr std::size_t kWordFileMagicSize = sizeof kWordFileMagic;
constexpr std::size_t kWordTextMaxLength = 0xFFFF;

constexpr std::size_t kLanguageChoiceSize = 206;
constexpr std::size_t kLanguageNameOffset = 100;
constexpr std::size_t kLanguageNameSize = 100;
constexpr std::size_t kLanguageExtensionOffset = 200;
constexpr std::size_t kLanguageExtensionSize = 4;
constexpr std::size_t kLanguageChoiceCheckOffset = 204;

// 16-bit sums of the bytes before the check, each byte taken as signed.
std::uint16_t WordFileHeaderSum(ConstBytes header);
std::int16_t LanguageChoiceSum(ConstBytes record);

// One record of a word file: the key is checked and otherwise unused; the text keeps the escapes
// "<TAB>", "<CR>" and the accelerator "&" that the table resolves when it stores it.
struct WordEntry {
  std::string key;
  std::string text;
};

// Reads a word file record by record. 255 when the file cannot be opened or its header is not
// a word file header (nothing is read then); 255 when a record's check fails or a record is cut
// short (what was read before stays given); else 0. Each record's position and text go to
// onText, whatever its check. The file is opened with one quick try: one that another program
// holds is not read, and answers kWordFileHeldByPeer.
constexpr int kWordFileHeldByPeer = 253;
int ReadWordFile(const std::string& path,
                 const std::function<void(int position, std::string_view text)>& onText);
// The same on bytes already in memory.
int ParseWordFile(ConstBytes bytes,
                  const std::function<void(int position, std::string_view text)>& onText);

// Writes a whole word file; false when a text or key is longer than 65,535 bytes (nothing is
// written then) or the file cannot be written.
bool WriteWordFile(const std::string& path, const std::vector<WordEntry>& entries);

struct LanguageChoice {
  std::string name;
  std::string extension;
};

// Reads default.lan (one quick try); false when it cannot be read whole, its check does not
// match, or its extension is not 1 to 3 letters or digits (it becomes part of a file name); held,
// when given, tells a file another program holds.
bool ReadLanguageChoiceFile(const std::string& path, LanguageChoice& choice, bool* held = nullptr);
bool WriteLanguageChoiceFile(const std::string& path, const LanguageChoice& choice);

}  // namespace korv
