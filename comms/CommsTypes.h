#pragma once
// Step codes, transaction kinds, result codes and the argument records of the comms engine.
// The numbers are the engine's own and are kept by its callers (sessions keep results, the
// main frame shows them), so none of them may change.

#include <cstdint>

namespace korv {

// Step codes of a transaction script.
namespace Step {
constexpr int kSendCommand = 0;           // paced send of the command buffer
constexpr int kSendHexRecord = 1;         // HEX record family
constexpr int kWaitChar = 2;              // simple steps: the kind record's expected character
constexpr int kReceiveHex = 3;            // HEX record family
constexpr int kEnd = 4;                   // end of the script; also the filler of unused slots
constexpr int kWaitHexAck = 5;            // HEX record family
constexpr int kModemReply = 6;            // reply family
constexpr int kModemReplyDrained = 7;     // step 6 after a drain
constexpr int kSendStored = 8;            // simple steps: stored data in pieces
constexpr int kWaitAckNak = 9;            // simple steps
constexpr int kListen = 10;               // the owner's listen handler on every tick
constexpr int kHexReplies = 11;           // HEX record family
constexpr int kHexRepliesResend = 12;     // HEX record family
constexpr int kPadReply = 13;             // reply family
constexpr int kPadReplyDrained = 14;      // step 13 after a drain
constexpr int kWaitText = 15;             // simple steps: the command-list reply text
constexpr int kCaptureLines = 16;         // received text into the records capture file
constexpr int kReceivePackets = 17;       // packet family
constexpr int kReceiveBlocks = 18;        // block family
constexpr int kWaitCharBeforeData = 19;   // simple steps (as 2)
constexpr int kDelay = 20;                // a timed pause on the 50 ms tick
constexpr int kSendListCommand = 21;      // paced send of a command-list node
constexpr int kSendStoredThenAck = 22;    // simple steps
constexpr int kAtReply = 23;              // reply family: an AT reply captured
constexpr int kSignalQuality = 24;        // reply family
constexpr int kReceiveLines = 25;         // simple steps
constexpr int kReceiveBlocksAckD = 27;    // block family
constexpr int kForwardRawBytes = 28;      // simple steps
constexpr int kReceiveLineFrames = 29;    // packet family
}  // namespace Step

inline constexpr int kScriptLength = 10;
inline constexpr int kLastKind = 24;

// Transaction results (0 while a transaction runs without fault).
namespace Result {
constexpr int kSuccess = 0;
constexpr int kRepeatedRecord = 1;
constexpr int kCheckError = 2;
constexpr int kStepTimeout = 3;
constexpr int kSequenceGap = 4;
constexpr int kAborted = 5;
constexpr int kUnexpectedChar = 9;
constexpr int kNoCarrier = 10;
constexpr int kModemError = 11;
constexpr int kRing = 12;
constexpr int kNakReceived = 13;
constexpr int kPadError = 14;
constexpr int kWritesFailed = 15;    // more than 50 consecutive writes wrote nothing
constexpr int kNoModemReply = 16;
constexpr int kOverallLimit = 17;
constexpr int kCaptureFileFailed = 18;
constexpr int kPadClearBase = 1000;  // 1000 + n: the PAD cleared the call with cause n
}  // namespace Result

// Colours of the progress cells.
inline constexpr int kProgressSent = 1;
inline constexpr int kProgressReceived = 4;

// What a transaction kind carries besides its number. data is only read during StartTransaction
// (the stored-data kinds copy it).
struct TransactionKindRecord {
  std::uint8_t kind = 0;
  std::uint8_t expectedChar = 0;  // the character that steps 2 and 19 wait for
  const std::uint8_t* data = nullptr;
  std::uint32_t dataLength = 0;
  std::uint8_t addEndRecord = 0;
  std::uint32_t expectedTotal = 0;
  std::uint16_t startAddress = 0;
  std::uint8_t extraByte = 0;  // the frame id of kind 23
};

// The argument of StartTransaction.
struct TransactionRecord {
  const std::uint8_t* command = nullptr;  // the bytes to send
  int commandLength = 0;                  // at most kMaxCommandLength; longer commands are cut
  std::uint8_t hexAckMode = 0;            // 0 none, 1 ACK/NAK characters, 2 acknowledgement records
  std::uint8_t blockAckMode = 0;
  const TransactionKindRecord* kind = nullptr;  // none: a transaction without a script
  std::int16_t expectedFirstAddress = 0;
  int stepTimeoutSeconds = 0;
  int expectedBytes = -1;  // -1: no progress reports; else the number of progress cells
  int pacingMs = 0;        // pause before each character sent
  int leadDelayMs = 0;     // >= 1 puts a delay step of that length first
  int pacingChangeIndex = 0;
  int laterPacingMs = 0;
  int continuation = 0;
  int keepCaptureFiles = 0;  // nonzero: the capture files of the previous transaction stay open
};

inline constexpr int kMaxCommandLength = 1000;

}  // namespace korv
