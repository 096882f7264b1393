#pragma once
// The journal's tests: notes to add, journals opened on a scratch folder, what a journal file holds
// as a start reads it, and the error log aside.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/core/AlarmJournal.h"
#include "app/support/AlarmStoreBytes.h"
#include "store/files/SafeStdioFile.h"
#include "store/support/ByteFiles.h"
#include "store/support/ScratchFolder.h"

namespace korv::test {

inline JournalEntry NoteOf(int i, JournalState state = JournalState::kWaiting) {
  JournalEntry e;
  e.state = state;
  e.alarm = Alarm("AB1234" + std::to_string(i), {0, static_cast<std::uint8_t>(i), 9, 1, 2, 24}, 4, 0);
  if (state == JournalState::kAcknowledging) e.alarm[AlarmField::acknowledged] = 1;
  e.enteredAt = 1700000000 + i;
  return e;
}

// Copy `copy` of a place of a journal file.
inline ConstBytes CopyOf(const std::vector<std::uint8_t>& file, std::size_t place, std::size_t copy) {
  return ConstBytes(file).subspan(kJournalHeaderSize + place * kJournalPlaceSize + copy * kJournalCopySize,
                                  kJournalCopySize);
}

inline std::size_t CopyOffset(std::size_t place, std::size_t copy) {
  return kJournalHeaderSize + place * kJournalPlaceSize + copy * kJournalCopySize;
}

// The note of a place as a start reads it (the newer whole copy).
inline JournalEntry NoteOnFile(const std::string& path, std::size_t place = 0) {
  const std::vector<std::uint8_t> bytes = ReadBytes(path);
  if (bytes.size() < kJournalHeaderSize + (place + 1) * kJournalPlaceSize) return {};
  return ReadJournalPlace(ConstBytes(bytes).subspan(kJournalHeaderSize + place * kJournalPlaceSize, kJournalPlaceSize))
      .entry;
}

// What a note is, for comparing one read back with one written: all but its memory-only parts.
inline std::string NoteText(const JournalEntry& e) {
  std::string text = std::to_string(static_cast<int>(e.state)) + " " + std::string(e.alarm.begin(), e.alarm.end()) +
                     " " + std::to_string(e.storeOffset) + " " + std::to_string(e.toDo) + " " +
                     std::to_string(e.done) + " " + std::to_string(e.enteredAt) + " " + (e.planLater ? "later" : "") +
                     " " + e.movedTo;
  if (e.damage.Any()) text += " damaged";
  return text;
}

// The notes of a journal in every state, oldest first.
inline std::vector<std::string> NotesOf(const CAlarmJournal& journal) {
  std::vector<std::string> notes;
  for (int s = 1; s <= static_cast<int>(JournalState::kMoved); ++s) {
    for (CAlarmJournal::Id id : journal.InOrder(static_cast<JournalState>(s))) notes.push_back(NoteText(journal.Entry(id)));
  }
  return notes;
}

// The error log of these tests, outside the journal's folder.
class LogAside {
 public:
  LogAside() { DefaultFileEnvironment().errorLogPath = folder / "FileErrors.txt"; }
  ~LogAside() { DefaultFileEnvironment().errorLogPath = saved_; }
  LogAside(const LogAside&) = delete;
  LogAside& operator=(const LogAside&) = delete;
  std::string Text() const {
    const auto bytes = ReadBytes(folder / "FileErrors.txt");
    return std::string(bytes.begin(), bytes.end());
  }
  int Lines(const std::string& text) const {
    const std::string log = Text();
    int n = 0;
    for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
  }
  ScratchFolder folder;

 private:
  std::string saved_ = DefaultFileEnvironment().errorLogPath;
};

class JournalTest : public ::testing::Test {
 protected:
  std::unique_ptr<CAlarmJournal> Open(const std::string& dataFolder = "/data") {
    return std::make_unique<CAlarmJournal>(dir.Path(), dataFolder, true);
  }
  std::vector<std::string> JournalFiles() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path())) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  static std::vector<AlarmRecord> Alarms(const CAlarmJournal& j, JournalState state) {
    std::vector<AlarmRecord> alarms;
    for (CAlarmJournal::Id id : j.InOrder(state)) alarms.push_back(j.Entry(id).alarm);
    return alarms;
  }

  ScratchFolder dir;
};

}  // namespace korv::test
