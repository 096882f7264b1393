/*
 * Builds and parses SYN/DLE blocks. Outgoing blocks are escaped byte by byte and closed with
 * BlockCheck's two check bytes. BlockReceiver takes incoming bytes one at a time through Take,
 * unescapes them and learns the length from the header. It then checks the block, judges its
 * address against sequence state kept across blocks, and hands the sink a fixed-size record,
 * replying when acknowledgements are on. BlockRecordReader and GatherBlockCapture read such
 * records back from a capture, dropping back-to-back repeats and collecting the data bytes.
 */
#include "comms/protocols/BlockFrames.h"

#include <algorithm>

namespace korv::blocks {

CheckBytes BlockCheck(std::span<const std::uint8_t> bytes, bool escaped) {
  std::uint8_t s = 0;
  std::uint8_t t = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    std::uint8_t b = bytes[i];
    // A DLE followed by another byte counts as that byte minus 0x20; a DLE as the last byte counts
    // as itself.
    if (escaped && b == kDle && i + 1 < bytes.size()) b = static_cast<std::uint8_t>(bytes[++i] - 0x20);
    s = static_cast<std::uint8_t>(s + b);
    t = static_cast<std::uint8_t>(t + s);
  }
  // For example, bytes {1, 2} give S = 3 and T = 4, so A = 0xF9 and B = 4. Running the same sums
  // on over A and then B brings both back to zero.
  return {static_cast<std::uint8_t>(-(s + t)), t};
}

void AppendEscaped(std::vector<std::uint8_t>& out, std::uint8_t b) {
  if (NeedsEscape(b)) {
    out.push_back(kDle);
    out.push_back(static_cast<std::uint8_t>(b + 0x20));
  } else {
    out.push_back(b);
  }
}

std::vector<std::uint8_t> BuildBlock(std::span<const std::uint8_t> typeToData) {
  std::vector<std::uint8_t> out{kSyn};
  for (std::uint8_t b : typeToData) AppendEscaped(out, b);
  // The check covers the unescaped bytes; the SYN is neither escaped nor checked.
  const CheckBytes check = BlockCheck(typeToData);
  AppendEscaped(out, check.a);
  AppendEscaped(out, check.b);
  return out;
}

std::vector<std::uint8_t> BuildReply(std::uint8_t type, std::uint32_t address, std::uint8_t code) {
  const std::uint8_t body[] = {type, static_cast<std::uint8_t>(address), static_cast<std::uint8_t>(address >> 8),
                               static_cast<std::uint8_t>(address >> 16), 1, code};
  return BuildBlock(body);
}

bool IsLongType(std::uint8_t type) { return type == 0x40 || type == 0x80; }
bool IsBlockType(std::uint8_t type) {
  return type == 0x00 || type == 0x01 || type == 0x05 || IsLongType(type);
}

namespace {
bool IsDataType(std::uint8_t type) { return type == 0x00 || IsLongType(type); }
// Bytes from the type to the first data byte.
std::size_t HeaderSize(std::uint8_t type) { return type == 0x40 ? 6 : type == 0x80 ? 7 : 5; }
}  // namespace

// ---- BlockReceiver ----

void BlockReceiver::ClearBlock() {
  started_ = false;
  dlePending_ = false;
  block_.clear();
  expectedLength_ = 0;
  count_ = 0;
}

std::size_t BlockReceiver::Feed(std::span<const std::uint8_t> bytes, BlockSink& sink, int& checked, int limit) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // checked belongs to the caller and is never reset here, so the limit applies to its running
    // value.
    if (checked >= limit) return i;
    if (endStored_ || announced_) return i;  // the caller decides what follows the last block
    Take(bytes[i], sink, checked);
  }
  return bytes.size();
}

void BlockReceiver::Take(std::uint8_t c, BlockSink& sink, int& checked) {
  if (!started_) {
    if (c == kSyn) {
      ClearBlock();
      started_ = true;
    }
    return;
  }
  if (block_.empty()) {
    // A byte after SYN that is not a known type abandons the block. A second SYN starts the search
    // over, so SYN SYN 0x00 still begins a block.
    if (!IsBlockType(c)) {
      started_ = false;
      if (c == kSyn) started_ = true;  // the search goes on from the byte after the SYN
      return;
    }
    block_.push_back(c);
    sink.BlockStarted();
    return;
  }
  if (dlePending_) {
    dlePending_ = false;
    c = static_cast<std::uint8_t>(c - 0x20);
  } else if (c == kDle) {
    dlePending_ = true;
    return;
  }
  block_.push_back(c);
  const std::size_t n = block_.size();
  const std::uint8_t type = block_[0];
  // Once the header is complete, the count is read: one byte, two for 0x40, three for 0x80, low
  // byte first. The full length is the header plus the count plus 2 check bytes. For example, type
  // 0x40 with count bytes 00 01 gives a count of 256 and a length of 6 + 256 + 2 = 264.
  if (expectedLength_ == 0 && n == HeaderSize(type)) {
    count_ = block_[4];
    if (type == 0x40) count_ |= static_cast<std::uint32_t>(block_[5]) << 8;
    if (type == 0x80) count_ |= static_cast<std::uint32_t>(block_[5]) << 8 | static_cast<std::uint32_t>(block_[6]) << 16;
    expectedLength_ = static_cast<std::uint32_t>(HeaderSize(type)) + count_ + 2;
    if (IsLongType(type) && count_ > kMaxLongData) {
      // More than a record holds: refused before its data fills the buffer.
      ++checked;
      if (options_.acknowledge) sink.SendReply(21, recordAddress_);
      result = 2;
      ClearBlock();
      return;
    }
  }
  if (expectedLength_ != 0 && n >= expectedLength_) {
    ++checked;
    if (options_.announcement) {
      CompleteAnnouncement(sink);
    } else {
      Complete(sink);
    }
    ClearBlock();
  }
}

bool BlockReceiver::InSequence(std::uint32_t address, BlockSink& sink) {
  // The incoming address is adopted when it equals the expected one (low 24 bits), when fewer than
  // two blocks have been stored since the start or the last 0x05 block, or when the expected
  // address is 12.
  if (address == (recordAddress_ & 0xFFFFFF) || storedCount_ < 2 || recordAddress_ == 12) {
    recordAddress_ = address;
    return true;
  }
  // A repeat of the last stored block is acknowledged with 6 and dropped, with result 1.
  if (static_cast<std::int32_t>(address) == lastStored_) {
    if (options_.acknowledge) sink.SendReply(6, recordAddress_);
    result = 1;
    return false;
  }
  // Any other out-of-sequence address is refused with 21 and result 4, unless the expected total
  // has been reached or the address is the expected first one.
  if (byteTotal_ != options_.expectedTotal && static_cast<std::int32_t>(address) != options_.expectedFirst) {
    if (options_.acknowledge) sink.SendReply(21, recordAddress_);
    result = 4;
    return false;
  }
  return true;  // taken, but the record keeps the expected address
}

// The check bytes as received against those of the block; a bad block is refused.
bool BlockReceiver::CheckPasses(BlockSink& sink) {
  const std::size_t header = HeaderSize(block_[0]);
  const CheckBytes expected = BlockCheck(std::span(block_).first(header + count_));
  const CheckBytes received{block_[header + count_], block_[header + count_ + 1]};
  if (expected == received) return true;
  if (options_.acknowledge) sink.SendReply(21, recordAddress_);
  result = 2;
  return false;
}

void BlockReceiver::Complete(BlockSink& sink) {
  const std::uint8_t type = block_[0];
  const std::uint32_t address = block_[1] | block_[2] << 8 | block_[3] << 16;
  const std::size_t header = HeaderSize(type);
  sink.BlockComplete();
  if (IsDataType(type) && !InSequence(address, sink)) return;
  // The record holds the type, then recordAddress_ and count_ as four bytes each, low byte first,
  // then the data and check bytes from byte 9, zero-padded to 264 or 8201 bytes. For a short block
  // the copy stops at 255 bytes.
  std::vector<std::uint8_t> record(IsLongType(type) ? kLongRecordSize : kShortRecordSize, 0);
  record[0] = type;
  for (int i = 0; i < 4; ++i) {
    record[1 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(recordAddress_ >> (8 * i));
    record[5 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(count_ >> (8 * i));
  }
  const std::size_t copy = std::min<std::size_t>(count_ + 2, record.size() - 9);
  std::copy_n(block_.begin() + static_cast<std::ptrdiff_t>(header), copy, record.begin() + 9);
  if (!CheckPasses(sink)) return;
  sink.BlockAccepted();
  if (options_.acknowledge) sink.SendReply(6, recordAddress_ + count_);
  // On an end block only result 1 is cleared, so a refusal (2 or 4) set just before it remains.
  if (type != 0x01 || result == 1) result = 0;  // an earlier error survives to the end block
  storedCount_ = type == 0x05 ? 0 : storedCount_ + 1;
  byteTotal_ += count_;
  endStored_ = type == 0x01;
  sink.Store(record);
  if (type != 0x05) {
    lastStored_ = static_cast<std::int32_t>(recordAddress_);
    recordAddress_ += count_;
  }
}

void BlockReceiver::CompleteAnnouncement(BlockSink& sink) {
  const std::uint8_t type = block_[0];
  const std::size_t header = HeaderSize(type);
  sink.BlockComplete();
  if (!CheckPasses(sink)) return;
  sink.BlockAccepted();
  announcedValue_ = 0;
  // The value is up to four data bytes, low byte first, and the seconds are the fifth data byte if
  // present. No sequence check applies.
  for (std::uint32_t i = 0; i < 4 && i < count_; ++i) announcedValue_ |= static_cast<std::uint32_t>(block_[header + i]) << (8 * i);
  announcedSeconds_ = count_ > 4 ? block_[header + 4] : 0;
  announced_ = true;
  result = 0;
  storedCount_ = 0;
}

// ---- Reading the capture ----

std::span<const std::uint8_t> BlockRecordReader::Next() {
  while (at_ + kShortRecordSize <= file_.size()) {
    if (IsLongType(file_[at_])) {
      if (at_ + kLongRecordSize > file_.size()) break;
      previous_ = file_.subspan(at_, kLongRecordSize);  // never treated as a repeat
      at_ += kLongRecordSize;
      return previous_;
    }
    const auto record = file_.subspan(at_, kShortRecordSize);
    at_ += kShortRecordSize;
    // A short record is skipped when its type, address, count and first min(count, 255) data bytes
    // all match the record before it, so only back-to-back repeats drop out.
    if (!previous_.empty() && std::equal(record.begin(), record.begin() + 9, previous_.begin())) {
      const std::uint32_t count = record[5] | record[6] << 8 | record[7] << 16 | static_cast<std::uint32_t>(record[8]) << 24;
      const std::size_t n = std::min<std::size_t>(count, kShortRecordSize - 9);
      if (std::equal(record.begin() + 9, record.begin() + 9 + static_cast<std::ptrdiff_t>(n), previous_.begin() + 9)) continue;
    }
    previous_ = record;
    return record;
  }
  at_ = file_.size();
  return {};
}

BlockGather GatherBlockCapture(std::span<const std::uint8_t> file, std::span<std::uint8_t> destination,
                               bool exactCount, bool skipHeader, std::span<std::uint8_t> overflow) {
  BlockGather out;
  const std::size_t skip = skipHeader ? 12 : 0;
  std::size_t index = 0;
  int lastType = -1;
  BlockRecordReader reader(file);
  for (auto record = reader.Next(); !record.empty(); record = reader.Next()) {
    lastType = record[0];
    if (!IsDataType(record[0])) continue;
    const std::uint32_t count = record[5] | record[6] << 8 | record[7] << 16 | static_cast<std::uint32_t>(record[8]) << 24;
    const std::size_t n = std::min<std::size_t>(count, record.size() - 9);  // a damaged count reads no further
    for (std::size_t i = 0; i < n; ++i, ++index) {
      // index counts data bytes across all data records. For example, with a 100-byte destination
      // and skipHeader set, bytes 0 to 11 are dropped, bytes 12 to 111 fill the destination, and
      // later bytes go to overflow while it has room.
      if (index >= skip && index < skip + destination.size()) {
        destination[index - skip] = record[9 + i];
      } else if (index >= skip + destination.size() && out.overflowCount < overflow.size()) {
        overflow[out.overflowCount++] = record[9 + i];
      }
    }
  }
  const std::size_t wanted = destination.size() + skip;
  // lastType includes non-data records, so the capture must end with an end block (0x01).
  // overflowCount is returned even when the gather fails.
  const bool failed = index < wanted || (exactCount && index != wanted) || lastType != 0x01;
  out.result = failed ? 255 : 0;
  return out;
}

}  // namespace korv::blocks
