#pragma once
// Intel-HEX records as the loggers send and take them: the builder of the records that carry a
// data block to a logger, the 'A' acknowledgement record, the parser that assembles received
// records byte by byte, the receivers (a raw capture parsed afterwards; an acknowledging receiver
// that answers record by record) and the reader of the 42-byte records capture file.
// Plain C++ without Qt: the engine feeds these from the port, the fuzz targets from their input.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace korv::hex {

// A record of the records capture file: LL, reserved, address, type, data and checksum, sum.
inline constexpr std::size_t kRecordSize = 42;
// Data bytes a stored record holds (data and checksum fill its 34-byte field).
inline constexpr int kMaxDataBytes = 33;
inline constexpr int kMaxRecordText = 11 + 2 * kMaxDataBytes;
using Record = std::array<std::uint8_t, kRecordSize>;

std::uint8_t ByteSum(std::span<const std::uint8_t> bytes);
// Two's complement of the byte sum: the checksum byte of a record.
inline std::uint8_t Checksum(std::span<const std::uint8_t> bytes) {
  return static_cast<std::uint8_t>(-ByteSum(bytes));
}

// The records that carry `data` from startAddress on, at most 32 data bytes each; with
// extraByte (not 0) each record's data begins with it; with addEndRecord ":00000001FF" follows.
// Each text ends in CR in CR mode.
std::vector<std::string> BuildHexRecords(std::span<const std::uint8_t> data, bool addEndRecord,
                                         std::uint16_t startAddress, std::uint8_t extraByte, bool crMode);
// The 'A' record that acknowledges everything before `address` (17 characters, 18 with CR).
std::string HexAckRecord(std::uint16_t address, bool crMode);

// One received record, assembled a character at a time from its ':' on. LL, address and type
// are summed as they arrive; data and checksum when the record is complete.
class RecordAssembler {
 public:
  enum class Event : std::uint8_t {
    kNone,       // the character was taken (or dropped outside a record)
    kStarted,    // a ':' began a record
    kHeader,     // the type has just been parsed
    kComplete,   // the record's last character arrived
    kRejected,   // type above 2 or more data bytes than a record holds: the record is dropped
  };
  Event Feed(std::uint8_t c);
  bool Pending() const { return length_ > 0; }
  void Clear();
  int Length() const { return length_; }
  int ExpectedLength() const { return expected_; }
  bool HeaderParsed() const { return typeParsed_; }
  int DataBytes() const { return dataBytes_; }
  std::uint16_t Address() const { return address_; }
  int Type() const { return type_; }
  bool RejectedForLength() const { return tooLong_; }
  // Decodes data and checksum into the 42-byte record; false for a bad sum or a character with
  // bit 7 set. Only for a complete record.
  bool Decode(Record& out) const;
  // An end record whose checksum is missing is completed as ":00000001FF".
  void CompleteEndRecord();

 private:
  std::array<std::uint8_t, kMaxRecordText + 1> text_{};
  int length_ = 0;
  int expected_ = -1;
  int dataBytes_ = 0;
  bool typeParsed_ = false;
  bool tooLong_ = false;
  std::uint16_t address_ = 0;
  int type_ = 0;
  std::uint8_t headerSum_ = 0;
};

// The sequence state a transfer keeps from record to record.
struct Sequence {
  int storedCount = 0;
  std::int16_t nextExpected = 0;
  std::int16_t lastStored = 0;
  std::uint32_t byteTotal = 0;
  std::int16_t expectedFirst = 0;
  std::uint32_t expectedTotal = 0;
};

// The parse of a raw capture after the transfer: every good record, in order, and the last
// error met (1 repeat, 2 check, 4 gap), or `result` unchanged.
struct RawParseResult {
  std::vector<Record> records;
  int result = 0;
};
RawParseResult ParseRawCapture(std::span<const std::uint8_t> raw, std::int16_t expectedFirst,
                               std::uint32_t expectedTotal, int result);

// What the acknowledging receiver asks of the line.
class AckedSink {
 public:
  virtual ~AckedSink() = default;
  virtual void SendAckChars() = 0;
  virtual void SendNakChars() = 0;
  virtual void SendAckRecord(std::uint16_t address) = 0;
  virtual void Store(const Record& record) = 0;
  virtual void RecordStarted() = 0;  // a ':' came: the record's time starts now
  // A good record, before its answer: the answers counted for the record start again, so a good
  // copy is answered whatever refusals came before it.
  virtual void RecordAccepted() {}
};

// The receiver that verifies and answers each record as it arrives: mode 1 answers with the
// ACK/NAK characters, mode 2 with 'A' records.
class AckedReceiver {
 public:
  AckedReceiver(int mode, std::int16_t expectedFirst, std::uint32_t expectedTotal)
      : mode_(mode) {
    seq_.expectedFirst = expectedFirst;
    seq_.expectedTotal = expectedTotal;
  }
  // One read's bytes. Returns once the end record is stored (the rest of the read is dropped).
  void Feed(std::span<const std::uint8_t> bytes, AckedSink& sink);
  bool EndStored() const { return endStored_; }
  std::int16_t NextExpected() const { return seq_.nextExpected; }
  int result = 0;

 private:
  void Complete(std::span<const std::uint8_t> rest, AckedSink& sink);
  void EarlyCheck(AckedSink& sink);
  void AckRepeat(AckedSink& sink);
  void Refuse(std::uint16_t address, AckedSink& sink);

  int mode_;
  RecordAssembler rec_;
  Sequence seq_;
  bool endStored_ = false;
  bool earlyDone_ = false;
};

// Reads the data bytes of a records capture file (its whole content) into `destination`:
// end records skipped, a record equal to the one gathered before it skipped. 0 when at least
// `destination.size()` bytes came (and, with requireEnd, the last record is an end record),
// else 255.
int GatherHexCapture(std::span<const std::uint8_t> file, std::span<std::uint8_t> destination, bool requireEnd);

}  // namespace korv::hex
