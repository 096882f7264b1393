#pragma once
// SYN/DLE blocks: the check bytes (BlockCheck), DLE escaping, the reply blocks the receiver
// sends, the receiver that assembles blocks byte by byte with its sequence rules, and the reader
// of the block records capture file. Plain C++ without Qt.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace korv::blocks {

inline constexpr std::uint8_t kSyn = 0x16;
inline constexpr std::uint8_t kDle = 0x10;
inline constexpr std::uint8_t kEot = 0x04;
inline constexpr std::uint8_t kCr = 0x0D;
inline constexpr std::size_t kShortRecordSize = 264;
inline constexpr std::size_t kLongRecordSize = 8201;
// Data bytes a long block may carry: its data and check bytes fill the record's 8192 bytes.
inline constexpr std::uint32_t kMaxLongData = 8190;

struct CheckBytes {
  std::uint8_t a = 0;
  std::uint8_t b = 0;
  bool operator==(const CheckBytes&) const = default;
};

// A = -(S + T), B = T over the bytes (S their sum, T the sum of the running sums). With
// `escaped`, a DLE counts as the byte after it minus 0x20.
CheckBytes BlockCheck(std::span<const std::uint8_t> bytes, bool escaped = false);
inline bool NeedsEscape(std::uint8_t b) { return b == 0x04 || b == 0x0D || b == 0x10 || b == 0x16; }
// Appends b, as DLE and b + 0x20 when it must be escaped.
void AppendEscaped(std::vector<std::uint8_t>& out, std::uint8_t b);
// SYN, then type..data and the check bytes escaped.
std::vector<std::uint8_t> BuildBlock(std::span<const std::uint8_t> typeToData);
// A reply block: SYN, type, three address bytes (low first), count 1, code, A, B; escaped. Type
// 0x03 answers a data block (code 6 or 21), 0x04 an announcement ('D'). EOT and CR follow it on
// the line but are not part of it.
std::vector<std::uint8_t> BuildReply(std::uint8_t type, std::uint32_t address, std::uint8_t code);

bool IsLongType(std::uint8_t type);
bool IsBlockType(std::uint8_t type);

// What the receivers ask of the line.
class BlockSink {
 public:
  virtual ~BlockSink() = default;
  virtual void SendReply(std::uint8_t code, std::uint32_t address) = 0;  // 6 or 21
  virtual void Store(std::span<const std::uint8_t> record) = 0;           // 264 or 8201 bytes
  virtual void BlockStarted() = 0;  // a valid type after a SYN: the block's time starts now
  virtual void BlockComplete() {}   // a whole block came, good or bad
  // A good block, before its answer: the answers counted for the block start again, so a good
  // copy is answered whatever refusals came before it.
  virtual void BlockAccepted() {}
};

// One block assembled from its SYN on, unescaped; also the sequence state of a transfer.
class BlockReceiver {
 public:
  struct Options {
    bool acknowledge = false;        // blockAckMode 1: reply blocks go out
    bool announcement = false;       // the single announcement block of step 27
    std::int32_t expectedFirst = 0;
    std::uint32_t expectedTotal = 0;
  };
  explicit BlockReceiver(Options options) : options_(options) {}

  // Takes bytes until `limit` blocks have been checked in this call; returns how many bytes
  // were taken (the rest is the caller's to give again).
  std::size_t Feed(std::span<const std::uint8_t> bytes, BlockSink& sink, int& checked, int limit);
  bool EndStored() const { return endStored_; }
  bool AnnouncementDone() const { return announced_; }
  std::uint32_t AnnouncedValue() const { return announcedValue_; }
  int AnnouncedSeconds() const { return announcedSeconds_; }
  std::int32_t LastStoredAddress() const { return lastStored_; }
  bool Pending() const { return started_; }
  void ClearBlock();
  int result = 0;

 private:
  void Take(std::uint8_t c, BlockSink& sink, int& checked);
  void Complete(BlockSink& sink);
  void CompleteAnnouncement(BlockSink& sink);
  bool CheckPasses(BlockSink& sink);
  bool InSequence(std::uint32_t address, BlockSink& sink);

  Options options_;
  bool started_ = false;
  bool dlePending_ = false;
  std::vector<std::uint8_t> block_;  // type..B, unescaped
  std::uint32_t expectedLength_ = 0;  // of type..B
  std::uint32_t count_ = 0;
  // The sequence of stored blocks.
  int storedCount_ = 0;
  std::uint32_t byteTotal_ = 0;
  std::int32_t lastStored_ = -1;
  std::uint32_t recordAddress_ = 0;  // the next expected address
  bool endStored_ = false;
  bool announced_ = false;
  std::uint32_t announcedValue_ = 0;
  int announcedSeconds_ = 0;
};

// The block records of a capture file, in order, repeats skipped. Reads record by record from a
// file's whole content.
class BlockRecordReader {
 public:
  explicit BlockRecordReader(std::span<const std::uint8_t> file) : file_(file) {}
  // The next record that is not a repeat of the one before it; empty at the end of the file.
  std::span<const std::uint8_t> Next();

 private:
  std::span<const std::uint8_t> file_;
  std::size_t at_ = 0;
  std::span<const std::uint8_t> previous_;
};

// The data bytes of the records (types 0x00, 0x40, 0x80) from byte `skip` on into destination,
// then into overflow while it has room. 0 when enough came (exactly enough with exactCount) and
// the last record is an end block; else 255.
struct BlockGather {
  int result = 255;
  std::size_t overflowCount = 0;
};
BlockGather GatherBlockCapture(std::span<const std::uint8_t> file, std::span<std::uint8_t> destination,
                               bool exactCount, bool skipHeader, std::span<std::uint8_t> overflow = {});

}  // namespace korv::blocks
