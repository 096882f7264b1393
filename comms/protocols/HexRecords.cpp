/*
 * Writes and reads Intel-HEX text records; BuildHexRecords and HexAckRecord share RecordText,
 * which appends the two's-complement checksum. RecordAssembler takes a record one character at a
 * time and reports events; its owner must call Clear after kComplete. ParseRawCapture and
 * AckedReceiver both drive an assembler and keep a Sequence to judge whether each record follows
 * the last one stored. The first judges a whole capture afterwards, while the second answers each
 * record on the line through an AckedSink. GatherHexCapture reads back 42-byte records in the
 * layout Decode writes.
 */
#include "comms/protocols/HexRecords.h"

#include <algorithm>
#include <cstdio>

#include "comms/protocols/HexDigits.h"

namespace korv::hex {

std::uint8_t ByteSum(std::span<const std::uint8_t> bytes) {
  std::uint8_t sum = 0;
  for (std::uint8_t b : bytes) sum = static_cast<std::uint8_t>(sum + b);
  return sum;
}

namespace {

constexpr std::size_t kMaxRun = 32;

std::string RecordText(std::span<const std::uint8_t> body, bool crMode) {
  std::string text = ":";
  for (std::uint8_t b : body) AppendHexByte(text, b);
  AppendHexByte(text, Checksum(body));
  if (crMode) text += '\r';
  return text;
}

}  // namespace

std::vector<std::string> BuildHexRecords(std::span<const std::uint8_t> data, bool addEndRecord,
                                         std::uint16_t startAddress, std::uint8_t extraByte, bool crMode) {
  std::vector<std::string> records;
  std::uint16_t address = startAddress;
  // Each record carries at most 32 data bytes. For 70 bytes from 0x0100, the records start at
  // 0x0100, 0x0120 and 0x0140 with 32, 32 and 6 bytes. Empty data gives no data records.
  for (std::size_t at = 0; at < data.size(); at += kMaxRun) {
    const std::size_t run = std::min(kMaxRun, data.size() - at);
    std::vector<std::uint8_t> body;
    // LL counts the extra byte, but the address advances by the data run only, so the extra byte
    // takes no address.
    body.push_back(static_cast<std::uint8_t>(run + (extraByte != 0 ? 1 : 0)));
    body.push_back(static_cast<std::uint8_t>(address >> 8));
    body.push_back(static_cast<std::uint8_t>(address & 0xFF));
    body.push_back(0);
    if (extraByte != 0) body.push_back(extraByte);
    body.insert(body.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
                data.begin() + static_cast<std::ptrdiff_t>(at + run));
    records.push_back(RecordText(body, crMode));
    // The address wraps past 0xFFFF.
    address = static_cast<std::uint16_t>(address + run);
  }
  if (addEndRecord) records.push_back(crMode ? ":00000001FF\r" : ":00000001FF");
  return records;
}

std::string HexAckRecord(std::uint16_t address, bool crMode) {
  // LL 3, address 0 and type 0, then 'A' and the address low byte first, unlike the big-endian
  // address field of the header.
  const std::uint8_t body[] = {3, 0, 0, 0, 'A', static_cast<std::uint8_t>(address & 0xFF),
                               static_cast<std::uint8_t>(address >> 8)};
  return RecordText(body, crMode);
}

// ---- RecordAssembler ----

void RecordAssembler::Clear() {
  length_ = 0;
  expected_ = -1;
  dataBytes_ = 0;
  typeParsed_ = false;
  tooLong_ = false;
  address_ = 0;
  type_ = 0;
  headerSum_ = 0;
}

RecordAssembler::Event RecordAssembler::Feed(std::uint8_t c) {
  // Outside a record only ':' is taken; a ':' inside a record is stored as text, not a restart.
  if (length_ == 0) {
    if (c != ':') return Event::kNone;
    Clear();
    text_[0] = c;
    length_ = 1;
    return Event::kStarted;
  }
  // Each character is written at length_, so after kComplete the owner must Clear before feeding
  // on, or the text would run past the buffer.
  text_[static_cast<std::size_t>(length_++)] = c;
  if (length_ == 3) {
    const int ll = HexPair(text_[1], text_[2]);
    if (ll < 0 || ll > kMaxDataBytes) {
      // Clear runs before tooLong_ is set, so RejectedForLength stays true until the next ':'.
      Clear();
      tooLong_ = ll > kMaxDataBytes;
      return Event::kRejected;
    }
    dataBytes_ = ll;
    // A record is ':' plus 2 LL digits, 4 address digits, 2 type digits, the data digits and 2
    // checksum digits, giving 11 + 2·LL characters: 11 for the end record and 75 for 32 data
    // bytes.
    expected_ = 2 * ll + 11;
    headerSum_ = static_cast<std::uint8_t>(ll);
  } else if (length_ == 7) {
    const int hi = HexPair(text_[3], text_[4]);
    const int lo = HexPair(text_[5], text_[6]);
    if (hi < 0 || lo < 0) {
      Clear();
      return Event::kRejected;
    }
    address_ = static_cast<std::uint16_t>(hi << 8 | lo);
    headerSum_ = static_cast<std::uint8_t>(headerSum_ + hi + lo);
  } else if (length_ == 9) {
    const int low = HexDigit(text_[8]);
    // Types 0 to 2 are taken; any other low digit rejects the record.
    if (low < 0 || low > 2) {
      Clear();
      return Event::kRejected;
    }
    type_ = low;
    typeParsed_ = true;
    headerSum_ = static_cast<std::uint8_t>(headerSum_ + low);
    if (length_ >= expected_) return Event::kComplete;
    return Event::kHeader;
  }
  // Until LL is read, expected_ is -1, so no record completes before its length is known.
  return length_ >= expected_ && expected_ > 0 ? Event::kComplete : Event::kNone;
}

void RecordAssembler::CompleteEndRecord() {
  // Appends the checksum characters "FF", never past the buffer. An end record with LL 0 then
  // reaches its expected 11 characters.
  for (int i = 0; i < 2 && length_ < static_cast<int>(text_.size()); ++i) text_[static_cast<std::size_t>(length_++)] = 'F';
}

bool RecordAssembler::Decode(Record& out) const {
  out.fill(0);
  out[0] = static_cast<std::uint8_t>(dataBytes_);
  // Stored layout: LL, 0, the address low then high, the type, 0, data and checksum from offset 6,
  // and the sum at offset 40.
  out[2] = static_cast<std::uint8_t>(address_ & 0xFF);
  out[3] = static_cast<std::uint8_t>(address_ >> 8);
  out[4] = static_cast<std::uint8_t>(type_);
  std::uint8_t sum = headerSum_;
  // The loop runs LL + 1 times, so the checksum lands at offset 6 + LL (at most 39) and is summed
  // with the header. A good record sums to 0: ":00000001FF" gives 1 + 0xFF = 0x100.
  for (int i = 0; i <= dataBytes_; ++i) {
    const std::size_t at = 9 + 2 * static_cast<std::size_t>(i);
    const int value = HexPair(text_[at], text_[at + 1]);
    if (value < 0) return false;
    out[6 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value);
    sum = static_cast<std::uint8_t>(sum + value);
  }
  out[40] = sum;
  return sum == 0;
}

// ---- The parse of a raw capture ----

namespace {

struct RawParser {
  Sequence seq;
  bool jumpTolerated = false;
  int sinceJump = 0;
  RawParseResult out;

  // True when the record at `address` may follow the records stored before it.
  bool InSequence(const RecordAssembler& rec) {
    const auto address = static_cast<std::int16_t>(rec.Address());
    // sinceJump counts every record judged, including ones later dropped for a bad sum.
    ++sinceJump;
    // The first record, the expected next or first address and any end record all pass without
    // further checks.
    if (seq.storedCount == 0 || address == seq.nextExpected || address == seq.expectedFirst || rec.Type() == 1) {
      return true;
    }
    if (address == seq.lastStored) {
      out.result = 1;
      return false;
    }
    // Once the expected total has arrived, any address is taken.
    if (seq.byteTotal == seq.expectedTotal) return true;
    const bool sameLowByte = (address & 0xFF) == (seq.nextExpected & 0xFF);
    // One jump to an address with the same low byte as the expected one is tolerated, such as
    // 0x1120 arriving when 0x0120 is expected. After that, any address is tolerated once more than
    // 9 records have been judged since the last jump.
    if ((sameLowByte && !jumpTolerated) || (jumpTolerated && sinceJump > 9)) {
      jumpTolerated = true;
      sinceJump = 0;
      return true;
    }
    out.result = 4;
    return false;
  }

  void Complete(const RecordAssembler& rec) {
    if (!InSequence(rec)) return;
    Record record;
    // A record failing its sum is neither stored nor counted, so the sequence still expects the
    // same address.
    if (!rec.Decode(record)) {
      out.result = 2;
      return;
    }
    const auto address = static_cast<std::int16_t>(rec.Address());
    ++seq.storedCount;
    seq.byteTotal += static_cast<std::uint32_t>(rec.DataBytes());
    out.records.push_back(record);
    seq.lastStored = address;
    // The next record is expected right after this one's data, wrapping within 16 bits.
    seq.nextExpected = static_cast<std::int16_t>(address + rec.DataBytes());
  }
};

}  // namespace

RawParseResult ParseRawCapture(std::span<const std::uint8_t> raw, std::int16_t expectedFirst,
                               std::uint32_t expectedTotal, int result) {
  RawParser p;
  p.seq.expectedFirst = expectedFirst;
  p.seq.expectedTotal = expectedTotal;
  p.out.result = result;
  RecordAssembler rec;
  for (std::uint8_t c : raw) {
    RecordAssembler::Event ev = rec.Feed(c);
    if (ev == RecordAssembler::Event::kHeader && rec.Type() == 1) {
      rec.CompleteEndRecord();  // an end record always completes, with checksum FF
      // Only an end record with LL 0 reaches its length this way. The checksum characters that
      // follow on the line then fall outside any record and are dropped until the next ':'.
      if (rec.Length() >= rec.ExpectedLength()) ev = RecordAssembler::Event::kComplete;
    }
    // Rejections for bad hex digits or a bad type pass silently; only too many data bytes count as
    // a check error.
    if (ev == RecordAssembler::Event::kRejected && rec.RejectedForLength()) p.out.result = 2;
    if (ev == RecordAssembler::Event::kComplete) {
      p.Complete(rec);
      rec.Clear();
    }
  }
  return p.out;
}

// ---- The acknowledging receiver ----

void AckedReceiver::AckRepeat(AckedSink& sink) {
  if (mode_ == 1) {
    sink.SendAckChars();
  } else {
    // In mode 2 a repeat is answered with an 'A' record naming the address expected next.
    sink.SendAckRecord(static_cast<std::uint16_t>(seq_.nextExpected));
  }
}

void AckedReceiver::Refuse(std::uint16_t address, AckedSink& sink) {
  if (mode_ == 1) {
    sink.SendNakChars();
  } else {
    // Mode 2 has no refusal character, so the 'A' record names the given address instead.
    sink.SendAckRecord(address);
  }
}

static bool IsRepeat(const RecordAssembler& rec, const Sequence& seq) {
  const auto address = static_cast<std::int16_t>(rec.Address());
  return seq.storedCount > 0 && address != seq.nextExpected && address != seq.expectedFirst &&
         address == seq.lastStored;
}

// Before its checksum has come: the end record is acknowledged at once (mode 1), and a repeat of
// the last stored record is acknowledged and dropped without waiting for the rest of it.
void AckedReceiver::EarlyCheck(AckedSink& sink) {
  if (earlyDone_ || !rec_.HeaderParsed()) return;
  if (rec_.Type() == 1) {
    earlyDone_ = true;
    if (mode_ == 1) sink.SendAckChars();
    return;
  }
  // The repeat check waits until only the two checksum characters are missing, and is skipped
  // while result is already 1 from a repeat. It runs at most once per record, because earlyDone_
  // resets only at the next ':'.
  if (rec_.Length() < rec_.ExpectedLength() - 2 || result == 1) return;
  earlyDone_ = true;
  if (IsRepeat(rec_, seq_)) {
    AckRepeat(sink);
    result = 1;
    // Clearing drops the record, so its checksum characters fall outside any record and are
    // ignored.
    rec_.Clear();
  }
}

void AckedReceiver::Feed(std::span<const std::uint8_t> bytes, AckedSink& sink) {
  // Bytes after the stored end record are not fed to the assembler.
  for (std::size_t i = 0; i < bytes.size() && !endStored_; ++i) {
    const RecordAssembler::Event ev = rec_.Feed(bytes[i]);
    switch (ev) {
      case RecordAssembler::Event::kStarted:
        earlyDone_ = false;
        sink.RecordStarted();
        break;
      case RecordAssembler::Event::kRejected:
        if (rec_.RejectedForLength()) {
          // The refusal names the address expected next.
          Refuse(static_cast<std::uint16_t>(seq_.nextExpected), sink);
          result = 2;
        }
        rec_.Clear();
        break;
      case RecordAssembler::Event::kComplete:
        EarlyCheck(sink);
        // Pending is false when EarlyCheck has just dropped the record as a repeat. The rest of
        // this read tells Complete whether another record is already on its way.
        if (rec_.Pending()) Complete(bytes.subspan(i + 1), sink);
        rec_.Clear();
        break;
      default:
        EarlyCheck(sink);
        break;
    }
  }
}

void AckedReceiver::Complete(std::span<const std::uint8_t> rest, AckedSink& sink) {
  const std::uint16_t address = rec_.Address();
  // A type 2 record is answered in mode 1 and restarts the sequence at its address; storedCount 0
  // lets the next record pass as the first. The record itself is not stored.
  if (rec_.Type() == 2) {
    if (mode_ == 1) sink.SendAckChars();
    seq_.storedCount = 0;
    seq_.nextExpected = static_cast<std::int16_t>(address);
    return;
  }
  const auto signedAddress = static_cast<std::int16_t>(address);
  if (rec_.Type() != 1 && seq_.storedCount > 0 && signedAddress != seq_.nextExpected &&
      signedAddress != seq_.expectedFirst) {
    if (signedAddress == seq_.lastStored) {
      AckRepeat(sink);
      result = 1;
      return;
    }
    // A gap before the expected total has arrived is refused. Once the total has arrived, the new
    // address is taken as in sequence.
    if (seq_.byteTotal != seq_.expectedTotal) {
      Refuse(static_cast<std::uint16_t>(seq_.nextExpected), sink);
      result = 4;
      return;
    }
    seq_.nextExpected = signedAddress;
  }
  Record record;
  if (!rec_.Decode(record)) {
    Refuse(address, sink);
    result = 2;
    return;
  }
  const bool end = rec_.Type() == 1;
  // Several records in one read share one answer. Only the record with no ':' after it in the
  // read, or an end record, is answered.
  const bool morePending = std::find(rest.begin(), rest.end(), ':') != rest.end();
  sink.RecordAccepted();
  if (!morePending || end) {
    if (mode_ == 1) {
      sink.SendAckChars();
    } else {
      // Mode 2 names the record's last data address: a record at 0x0100 with 32 bytes is answered
      // with 0x011F.
      sink.SendAckRecord(static_cast<std::uint16_t>(address + rec_.DataBytes() - 1));
    }
  }
  // A good data record clears any earlier error. An end record clears only a repeat, so a check
  // (2) or gap (4) error met after the last good data record is kept.
  if (!end || result == 1) result = 0;
  ++seq_.storedCount;
  seq_.byteTotal += static_cast<std::uint32_t>(rec_.DataBytes());
  endStored_ = end;
  sink.Store(record);
  seq_.lastStored = signedAddress;
  // Mode 1 expects the next record right after this one (0x0120 in the example above); mode 2
  // expects it at the address its answer named (0x011F).
  seq_.nextExpected = static_cast<std::int16_t>(address + rec_.DataBytes() - (mode_ == 2 ? 1 : 0));
}

// ---- The records capture file ----

int GatherHexCapture(std::span<const std::uint8_t> file, std::span<std::uint8_t> destination, bool requireEnd) {
  std::size_t count = 0;
  bool lastWasEnd = false;
  const std::uint8_t* previous = nullptr;
  // Only whole 42-byte records are read; a shorter tail is ignored.
  for (std::size_t at = 0; at + kRecordSize <= file.size(); at += kRecordSize) {
    const std::uint8_t* record = file.data() + at;
    // The type is read from bytes 4-5, low first, as Decode stores it, so lastWasEnd ends up
    // describing the last whole record.
    const int type = record[4] | record[5] << 8;
    lastWasEnd = type == 1;
    if (lastWasEnd) continue;
    // Only a record equal to the previous gathered one is skipped; a repeat of an earlier record
    // is gathered again.
    if (count > 0 && previous && std::equal(record, record + kRecordSize, previous)) continue;
    previous = record;
    // A damaged length cannot read past the record's data field.
    const std::size_t ll = std::min<std::size_t>(record[0], kMaxDataBytes);
    // count keeps counting past the destination, so bytes beyond it are dropped but still make the
    // capture long enough.
    for (std::size_t i = 0; i < ll; ++i, ++count) {
      if (count < destination.size()) destination[count] = record[6 + i];
    }
  }
  if (count < destination.size() || (requireEnd && !lastWasEnd)) return 255;
  return 0;
}

}  // namespace korv::hex
