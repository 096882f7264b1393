// The Intel-HEX steps: sending the record list (with ACK/NAK or 'A'-record acknowledgement),
// receiving records raw (parsed once the transfer has ended) or acknowledged one by one.
#include <algorithm>
#include <functional>
#include <string_view>

#include "comms/LoggerComms.h"

namespace korv {

namespace {

// The record that ends a transfer. SendHexRecord treats a last record of its length as the end
// record, and ReceiveHexRaw matches its first three characters.
constexpr std::string_view kEndRecord = ":00000001FF";
constexpr std::size_t kMaxReads = 64;  // a flooding line cannot hold the tick

// Views the string's characters as bytes for WritePort; the pointer is valid only while the string
// lives.
const std::uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }

// Letters at decoded byte 6 that mark a data reply to be stored.
bool IsDataReplyLetter(std::uint8_t c) {
  switch (c) {
    case 'H': case 'J': case 'L': case 'M': case 'h': case 'j': case 'l': case 'm': return true;
    default: return false;
  }
}

}  // namespace

void CLoggerComms::SendHexRecord() {
  // Each call sends at most one record, the one at hexCursor, and then picks the step that waits
  // for its answer.
  stepTicks_ = 0;
  auto& records = protocol_.hexRecords;
  if (protocol_.hexCursor >= records.size()) {
    NextStep();
    return;
  }
  const std::string& text = records[protocol_.hexCursor];
  // A last record with the end record's length goes out without waiting, and blockAckMode_ is left
  // at 0 afterwards. Every other record drains the port first.
  if (protocol_.hexCursor + 1 == records.size() && text.size() == kEndRecord.size()) {
    blockAckMode_ = 0;  // the end record is not acknowledged
  } else {
    DrainPort();
  }
  WritePort(Bytes(text), text.size(), progressOn_);
  // Mode 2 waits for an 'A' record, and any other nonzero mode for the ack or nak byte. Mode 0
  // moves the cursor on at once and ends the step after the last record.
  if (blockAckMode_ == 2) {
    currentStep_ = Step::kHexReplies;
  } else if (blockAckMode_ != 0) {
    currentStep_ = Step::kWaitHexAck;
  } else if (++protocol_.hexCursor >= records.size()) {
    NextStep();
  }
}

void CLoggerComms::WaitHexAck() {
  enum { kNone, kAck, kNak } outcome = kNone;
  std::uint8_t buf[kMaxRead];
  // Only the first byte of the ack and nak sequences is compared.
  if (StepAt(scriptIndex_ + 1) == Step::kReceiveHex) {
    // One byte at a time: what follows the answer belongs to the reception after it.
    while (outcome == kNone && ReadPort(buf, 1, false, false) == 1) {
      if (buf[0] == ack_[0]) outcome = kAck;
      else if (buf[0] == nak_[0]) outcome = kNak;
    }
  } else {
    // The whole read is scanned here, and the last ack or nak byte in it decides.
    const std::size_t n = ReadPort(buf, sizeof buf, false, false);
    for (std::size_t i = 0; i < n; ++i) {
      if (buf[i] == ack_[0]) outcome = kAck;
      else if (buf[i] == nak_[0]) outcome = kNak;
    }
  }
  if (outcome == kAck) {
    stepTicks_ = 0;
    retryCount_ = 0;
    if (++protocol_.hexCursor >= protocol_.hexRecords.size()) {
      NextStep();
    } else {
      SendHexRecord();
    }
  } else if (outcome == kNak) {
    stepTicks_ = 0;
    if (retryCount_ == 4) return;  // the step runs into its time-out
    ++retryCount_;
    SendHexRecord();
  }
}

// Steps 11 and 12: 'A' records that acknowledge a sent record, and data replies.
void CLoggerComms::ReceiveHexReplies() {
  enum { kNone, kAcknowledged, kMismatch, kDataReply } outcome = kNone;
  hex::RecordAssembler& rec = protocol_.replyRecord;
  std::uint8_t buf[kMaxRead];
  for (std::size_t reads = 0; reads < kMaxReads; ++reads) {
    const std::size_t n = ReadPort(buf, sizeof buf, false, false);
    if (n == 0 || outcome != kNone) break;  // data after an outcome is dropped
    stepTicks_ = 0;
    for (std::size_t i = 0; i < n && outcome == kNone; ++i) {
      if (rec.Feed(buf[i]) != hex::RecordAssembler::Event::kComplete) continue;
      hex::Record record;
      // Only data records at address 0 are answers; anything else complete is passed over.
      if (rec.Address() == 0 && rec.Type() == 0) {
        // A record that fails to decode marks a check error but leaves the outcome open, so later
        // records in the read are still examined.
        if (!rec.Decode(record)) {
          result_ = Result::kCheckError;
        } else if (record[6] == 'A' && currentStep_ == Step::kHexReplies) {
          // The cursor is clamped to the last record.
          const std::string& sent = protocol_.hexRecords[std::min(protocol_.hexCursor, protocol_.hexRecords.size() - 1)];
          // The sent text less 13 characters of framing (14 with crMode_), halved, is its data
          // byte count. A 45-character record counts 16, so after address 0x0100 the logger must
          // answer 0x0110.
          const int dataBytes = (static_cast<int>(sent.size()) - (crMode_ ? 14 : 13)) / 2;
          const auto expected = static_cast<std::uint16_t>(protocol_.ackedAddress + dataBytes);
          // The logger's address is little-endian in bytes 7 and 8; the sum and the comparison
          // wrap at 16 bits.
          const auto got = static_cast<std::uint16_t>(record[7] | record[8] << 8);
          if (got == expected) {
            protocol_.ackedAddress = got;
            outcome = kAcknowledged;
          } else {
            outcome = kMismatch;
          }
        } else if (IsDataReplyLetter(record[6]) &&
                   (currentStep_ == Step::kHexRepliesResend || StepAt(scriptIndex_ + 1) == Step::kHexRepliesResend)) {
          // Data replies are stored only in the resend step or the step just before it.
          StoreRecord(record);
          outcome = kDataReply;
        }
      }
      rec.Clear();
    }
  }
  // Without a complete answer the step waits for later reads.
  if (outcome == kNone) return;
  stepTicks_ = 0;
  // Draining the port and clearing the assembler keep nothing of this answer for the next one.
  DrainPort();
  rec.Clear();
  if (outcome == kAcknowledged) {
    retryCount_ = 0;
    if (++protocol_.hexCursor < protocol_.hexRecords.size()) {
      SendHexRecord();
    } else {
      NextStep();
    }
  } else if (outcome == kMismatch) {
    // After four resends the mismatch is left to the step's time-out.
    if (retryCount_ == 4) return;
    ++retryCount_;
    SendHexRecord();
  } else {
    // When the resend step is next, it is passed over, so one data reply ends both steps.
    if (StepAt(scriptIndex_ + 1) == Step::kHexRepliesResend) ++scriptIndex_;
    NextStep();
  }
}

void CLoggerComms::SendHexAck(std::uint16_t address) {
  // Sends nothing once an abort is requested or after four acknowledgements without the retry
  // count being cleared.
  if (abortRequested_ || retryCount_ == 4) return;
  ++retryCount_;
  stepTicks_ = 0;
  DrainPort();
  const std::string text = hex::HexAckRecord(address, crMode_ != 0);
  WritePort(Bytes(text), text.size(), false);
}

bool CLoggerComms::OnHexReceiveTimeout() {
  // Only with an acknowledging receiver: it repeats the acknowledgement for the address it expects
  // next and returns true. Without one the caller gets false.
  if (!protocol_.acked) return false;
  SendHexAck(static_cast<std::uint16_t>(protocol_.acked->NextExpected()));
  return true;
}

// Step 3 without acknowledgement: the bytes go to the raw capture file as they come; the records
// are parsed once the end record has been seen and the line is quiet.
void CLoggerComms::ReceiveHexRaw() {
  if (NewReceiveStep()) {
    // The partial match and the end flag carry across calls within one step, so an end record
    // split over two reads is still found.
    protocol_.endMatch = 0;
    protocol_.endNoted = false;
  }
  std::uint8_t buf[kMaxRead];
  for (std::size_t reads = 0; reads < kMaxReads; ++reads) {
    const std::size_t n = ReadPort(buf, sizeof buf, false, false);
    if (n == 0) break;
    stepTicks_ = 0;
    // Every byte goes to the file before it is scanned.
    rawCaptureFile_.Write(buf, n);
    for (std::size_t i = 0; i < n; ++i) {
      // Each ':' counts as one received record.
      if (buf[i] == ':') ProgressStep(kProgressReceived);
      int& match = protocol_.endMatch;
      // endMatch counts the leading characters of kEndRecord seen in a row; a mismatch starts it
      // over at 0.
      match = buf[i] == static_cast<std::uint8_t>(kEndRecord[static_cast<std::size_t>(match)]) ? match + 1 : 0;
      if (match == 3) {
        // Any record beginning ":00" ends the transfer; the file gets the rest of an end record.
        const std::size_t carried = n - i - 1;
        // The bytes after the match in this read are already in the file, so only the characters
        // they do not cover are added. For example, 5 carried bytes leave the last 3 of the 11.
        if (carried + 3 < kEndRecord.size()) {
          const std::string_view rest = kEndRecord.substr(3 + carried);
          rawCaptureFile_.Write(rest.data(), rest.size());
        }
        match = 0;
        protocol_.endNoted = true;
      }
    }
  }
  // Parsing runs in this same call, once the read loop stops after the end was noted.
  if (!protocol_.endNoted) return;
  NextStep();
  ReceiveHexRecords();
}

void CLoggerComms::ReceiveHexRecords() {
  // The whole capture is parsed in one pass. Records are stored in file order, and the parse
  // result replaces result_, which the parse also receives.
  const std::vector<std::uint8_t> raw = ReadRawCapture();
  const hex::RawParseResult parsed = hex::ParseRawCapture(raw, expectedFirstAddress_, kindRecord_.expectedTotal, result_);
  for (const hex::Record& record : parsed.records) StoreRecord(record);
  result_ = parsed.result;
}

namespace {

// The acknowledging receiver's requests, carried out on the engine's line.
class HexAckedLine final : public hex::AckedSink {
 public:
  // Forwards each sink request to the function given for it.
  HexAckedLine(std::function<void(bool)> chars, std::function<void(std::uint16_t)> record,
               std::function<void(const hex::Record&)> store, std::function<void()> started,
               std::function<void()> accepted)
      : chars_(std::move(chars)),
        record_(std::move(record)),
        store_(std::move(store)),
        started_(std::move(started)),
        accepted_(std::move(accepted)) {}
  void SendAckChars() override { chars_(true); }
  void SendNakChars() override { chars_(false); }
  void SendAckRecord(std::uint16_t address) override { record_(address); }
  void Store(const hex::Record& record) override { store_(record); }
  void RecordStarted() override { started_(); }
  void RecordAccepted() override { accepted_(); }

 private:
  std::function<void(bool)> chars_;
  std::function<void(std::uint16_t)> record_;
  std::function<void(const hex::Record&)> store_;
  std::function<void()> started_;
  std::function<void()> accepted_;
};

}  // namespace

void CLoggerComms::WriteAckSequence(bool ack) {
  if (ack) {
    // ackLength_ and nakLength_ set how many bytes of each sequence are written.
    WritePort(ack_.data(), static_cast<std::size_t>(ackLength_), false);
  } else {
    WritePort(nak_.data(), static_cast<std::size_t>(nakLength_), false);
  }
}

void CLoggerComms::ReceiveHexAcked() {
  if (NewReceiveStep() || !protocol_.acked) {
    // A new step gets a new receiver, built from hexAckMode_, the expected first address and
    // total. It is not reset when the step ends, so OnHexReceiveTimeout can still use it.
    protocol_.acked.emplace(hexAckMode_, expectedFirstAddress_, kindRecord_.expectedTotal);
  }
  hex::AckedReceiver& rx = *protocol_.acked;
  // A started record restarts the step clock; an accepted one clears the retry count.
  HexAckedLine line([this](bool ack) { WriteAckSequence(ack); }, [this](std::uint16_t a) { SendHexAck(a); },
                    [this](const hex::Record& r) { StoreRecord(r); }, [this] { stepStartTime_ = SecondsNow(); },
                    [this] { retryCount_ = 0; });
  std::uint8_t buf[kMaxRead];
  for (std::size_t reads = 0; reads < kMaxReads; ++reads) {
    const std::size_t n = ReadForReceiver(buf, rx.EndStored());
    if (n == 0) break;
    // result_ is handed to the receiver and taken back around each Feed, so the receiver can
    // change it.
    rx.result = result_;
    rx.Feed(std::span(buf, n), line);
    result_ = rx.result;
  }
  // The step ends only once the end record has been stored.
  if (!rx.EndStored()) return;
  DrainPort();
  NextStep();
}

}  // namespace korv
