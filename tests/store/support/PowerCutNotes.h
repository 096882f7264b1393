#pragma once
// The side log of a power cut test (PowerCut.h): one note a call, written by the child before the
// call is made (and, for a name change, a second note when it failed or what it made), each note
// in one write to a file that a kill of the child does not touch. The parent reads them back once
// the child is gone.

#include <unistd.h>

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "store/files/ByteIO.h"
#include "store/files/WholeFile.h"

namespace korv::test::powercut {

// A file or folder by device and inode: names change, these do not.
using FileId = std::pair<std::uint64_t, std::uint64_t>;

enum class NoteKind : std::uint8_t {
  kData = 1,  // the file's bytes from offset to oldSize (its old length) as they were, before a write or a cut
  kMade,      // a file or folder is to be made at path (in folder)
  kMadeAs,    // the making of call `op` made file
  kMoved,     // path is to be renamed to `to`; the file at `to` (when any) is kept meanwhile in stash
  kLinked,    // a second name `to` is to be given to path
  kRemoved,   // path is to be removed; the file is kept meanwhile in stash
  kForced,    // file (a folder when isFolder) was forced to disk
  kFailed,    // the call `op` failed: it changed nothing
};

struct Note {
  NoteKind kind = NoteKind::kData;
  std::uint64_t op = 0;  // the call's number, from 1
  FileId file{};
  std::int64_t offset = 0;
  std::int64_t oldSize = 0;
  std::string oldBytes;
  std::string path;
  std::string to;
  FileId folder{};    // of path (kMade, kMoved, kRemoved)
  FileId toFolder{};  // of `to` (kMoved, kLinked)
  std::string stash;
  std::uint64_t isFolder = 0;     // kForced: the file forced is a folder
  std::uint64_t otherThread = 0;  // the call came from another thread than the child's first
};

namespace detail {

// A note's layout: u32 length of the whole note, u8 kind, eleven u64 numbers, then four texts, each
// a u32 length and its bytes.
constexpr std::size_t kLengthField = 0;
constexpr std::size_t kKindField = 4;
constexpr std::size_t kNumbersField = 5;
constexpr std::size_t kNumberCount = 11;
constexpr std::size_t kTextsField = kNumbersField + 8 * kNumberCount;

inline void WriteU64(Bytes b, std::size_t off, std::uint64_t v) {
  WriteU32(b, off, static_cast<std::uint32_t>(v));
  WriteU32(b, off + 4, static_cast<std::uint32_t>(v >> 32));
}

inline std::uint64_t ReadU64(ConstBytes b, std::size_t off) {
  return static_cast<std::uint64_t>(ReadU32(b, off)) | static_cast<std::uint64_t>(ReadU32(b, off + 4)) << 32;
}

inline std::array<std::uint64_t*, kNumberCount> Numbers(Note& n) {
  static_assert(sizeof(std::int64_t) == sizeof(std::uint64_t));
  return {&n.op, &n.file.first, &n.file.second, reinterpret_cast<std::uint64_t*>(&n.offset),
          reinterpret_cast<std::uint64_t*>(&n.oldSize), &n.folder.first, &n.folder.second, &n.toFolder.first,
          &n.toFolder.second, &n.isFolder, &n.otherThread};
}

inline std::array<std::string*, 4> Texts(Note& n) { return {&n.oldBytes, &n.path, &n.to, &n.stash}; }

}  // namespace detail

inline std::vector<std::uint8_t> Encode(Note n) {
  std::vector<std::uint8_t> bytes(detail::kTextsField);
  WriteU8(bytes, detail::kKindField, static_cast<std::uint8_t>(n.kind));
  const auto numbers = detail::Numbers(n);
  for (std::size_t i = 0; i < numbers.size(); ++i) detail::WriteU64(bytes, detail::kNumbersField + 8 * i, *numbers[i]);
  for (const std::string* text : detail::Texts(n)) {
    const std::size_t at = bytes.size();
    bytes.resize(at + 4 + text->size());
    WriteU32(bytes, at, static_cast<std::uint32_t>(text->size()));
    WriteRaw(bytes, at + 4, ConstBytes(reinterpret_cast<const std::uint8_t*>(text->data()), text->size()));
  }
  WriteU32(bytes, detail::kLengthField, static_cast<std::uint32_t>(bytes.size()));
  return bytes;
}

inline Note Decode(ConstBytes bytes) {
  Note n;
  n.kind = static_cast<NoteKind>(ReadU8(bytes, detail::kKindField));
  const auto numbers = detail::Numbers(n);
  for (std::size_t i = 0; i < numbers.size(); ++i) *numbers[i] = detail::ReadU64(bytes, detail::kNumbersField + 8 * i);
  std::size_t at = detail::kTextsField;
  for (std::string* text : detail::Texts(n)) {
    const std::uint32_t length = ReadU32(bytes, at);
    if (!FitsIn(bytes, at + 4, length)) break;
    text->assign(bytes.begin() + static_cast<std::ptrdiff_t>(at + 4), bytes.begin() + static_cast<std::ptrdiff_t>(at + 4 + length));
    at += 4 + length;
  }
  return n;
}

// One write, appended: a kill of the writer leaves the note whole or not there.
inline bool AppendNote(int logFd, const Note& note) {
  const std::vector<std::uint8_t> bytes = Encode(note);
  return ::write(logFd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

// The notes of a side log, in the order written; a note cut short at the end is left out.
inline std::vector<Note> ReadNotes(const std::string& path) {
  const std::vector<std::uint8_t> bytes = ReadWholeFilePlain(path).bytes;
  const ConstBytes all(bytes);
  std::vector<Note> notes;
  for (std::size_t at = 0; FitsIn(all, at, detail::kTextsField);) {
    const std::uint32_t length = ReadU32(all, at + detail::kLengthField);
    if (length < detail::kTextsField || !FitsIn(all, at, length)) break;
    notes.push_back(Decode(all.subspan(at, length)));
    at += length;
  }
  return notes;
}

}  // namespace korv::test::powercut
