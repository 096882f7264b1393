#pragma once
// The numbered user-interface texts. Every text the program shows is fetched by number, so the
// interface follows the language chosen in default.lan; a number that was never loaded reads
// "*****" and nothing fails.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korv {

class CLanguageTable {
 public:
  // folder: searched first for the word files and default.lan (the program gives none).
  explicit CLanguageTable(std::optional<std::string> folder = std::nullopt);

  int Count() const { return static_cast<int>(texts_.size()); }
  // Grows the table to count slots (never shrinks it); texts already loaded stay. New slots get
  // flag 0 and index -1.
  void Resize(int count);
  const std::optional<std::string>& Folder() const { return folder_; }

  // A flag byte (0) and a 16-bit index (-1) per slot. The suite's language tools keep them
  // beside the texts; this program never changes them.
  const std::vector<std::uint8_t>& Flags() const { return flags_; }
  const std::vector<std::int16_t>& Indexes() const { return indexes_; }

  // Text n, or "*****" when n is outside the table or was never loaded. Stays valid until the
  // text is replaced.
  const std::string& GetText(int n) const;
  // GetText with every backslash-t pair turned into a tab.
  std::string GetTextWithTabs(int n) const;
  // Stores text n after resolving the escapes: the first "&" is dropped, "<TAB>" becomes a tab
  // and "<CR>" a carriage return and line feed. A number outside the table is ignored.
  void SetText(std::string_view text, int n);

  // "folder/default.lan", or "default.lan" (the current folder) without a folder.
  std::string GetLanguageFileName() const;
  // True with the language's name and word-file extension when default.lan is readable, whole,
  // its check matches and the extension is safe as part of a file name. One quick try: held, when
  // given, tells a file another program holds.
  bool ReadLanguageChoice(std::string& name, std::string& extension, bool* held = nullptr) const;

 private:
  std::optional<std::string> folder_;
  std::vector<std::optional<std::string>> texts_;
  std::vector<std::uint8_t> flags_;
  std::vector<std::int16_t> indexes_;
};

// Resolves the stored escapes of a text (see SetText).
std::string ResolveTextEscapes(std::string_view text);

// The program's one table, loaded at start.
CLanguageTable& LanguageTable();

}  // namespace korv
