/*
 * Keeps the numbered texts as optional strings, so a slot never loaded is told apart from an empty
 * text. SetText resolves the stored escapes once, on the way in. SetText drops any number outside
 * the current size, so Resize must come first. GetText falls back to one shared "*****" text.
 * ReadLanguageChoice reads default.lan from the folder given at construction, or from the current
 * folder without one.
 */
#include "store/text/LanguageTable.h"

#include "store/text/WordFile.h"

namespace korv {
namespace {

// GetText returns this by reference, so it must outlive every caller.
const std::string kMissingText = "*****";
constexpr char kLanguageFileName[] = "default.lan";

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text, so replacement text is never scanned again.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

}  // namespace

std::string ResolveTextEscapes(std::string_view stored) {
  std::string text(stored);
  // Only the first "&" goes: "A&&B" gives "A&B", and "&Open<TAB>Ctrl+O" gives "Open", a tab,
  // "Ctrl+O".
  if (std::size_t amp = text.find('&'); amp != std::string::npos) text.erase(amp, 1);
  ReplaceAll(text, "<TAB>", "\t");
  ReplaceAll(text, "<CR>", "\r\n");
  return text;
}

CLanguageTable::CLanguageTable(std::optional<std::string> folder) : folder_(std::move(folder)) {}

void CLanguageTable::Resize(int count) {
  if (count <= Count()) return;
  const auto size = static_cast<std::size_t>(count);
  texts_.resize(size);
  flags_.resize(size, 0);
  indexes_.resize(size, -1);
}

const std::string& CLanguageTable::GetText(int n) const {
  if (n < 0 || n >= Count() || !texts_[static_cast<std::size_t>(n)]) return kMissingText;
  return *texts_[static_cast<std::size_t>(n)];
}

std::string CLanguageTable::GetTextWithTabs(int n) const {
  std::string text = GetText(n);
  ReplaceAll(text, "\\t", "\t");
  return text;
}

void CLanguageTable::SetText(std::string_view text, int n) {
  if (n < 0 || n >= Count()) return;
  texts_[static_cast<std::size_t>(n)] = ResolveTextEscapes(text);
}

std::string CLanguageTable::GetLanguageFileName() const {
  if (!folder_) return kLanguageFileName;
  return *folder_ + "/" + kLanguageFileName;
}

bool CLanguageTable::ReadLanguageChoice(std::string& name, std::string& extension, bool* held) const {
  LanguageChoice choice;
  if (!ReadLanguageChoiceFile(GetLanguageFileName(), choice, held)) return false;
  name = choice.name;
  extension = choice.extension;
  return true;
}

CLanguageTable& LanguageTable() {
  static CLanguageTable table;
  return table;
}

}  // namespace korv
