// Construction, state readers and the clock of the engine, and the step families.
#include "comms/SerialComms.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/DiagnosticLog.h"
#include "store/files/CaptureFileNames.h"
#include "store/files/FolderJoin.h"

namespace korv {

namespace {

// The capture files' file layer: the usual one without pauses between open tries. A capture
// file is made while a logger is on the line; a 30-second wait would lose the call anyway.
FileEnvironment& NoPauseFileEnvironment() {
  // Built once on first use and shared by every engine whose environment brings no capture file
  // layer; only the pause between open tries is replaced.
  static FileEnvironment env = [] {
    FileEnvironment e = DefaultFileEnvironment();
    e.sleep = [](std::chrono::milliseconds) {};
    return e;
  }();
  return env;
}

// The environment's own capture file layer when it gives one, otherwise the shared layer without
// pauses.
FileEnvironment& CaptureEnv(const CommsEnvironment& env) {
  return env.captureFileEnv ? *env.captureFileEnv : NoPauseFileEnvironment();
}

}  // namespace

// Maps a step code to the family whose hook runs it; any code not listed, such as 0, 4, 10, 16, 20
// or 21, falls to the core.
StepFamily FamilyOfStep(int step) {
  switch (step) {
    case 6: case 7: case 13: case 14: case 23: case 24: return StepFamily::kReplies;
    case 2: case 8: case 9: case 15: case 19: case 22: case 25: case 28: return StepFamily::kSimple;
    case 1: case 3: case 5: case 11: case 12: return StepFamily::kHexRecords;
    case 18: case 27: return StepFamily::kBlocks;
    case 17: case 29: return StepFamily::kPackets;
    default: return StepFamily::kCore;
  }
}

CSerialComms::CSerialComms(int overallLimitSeconds, const CommsEnvironment& env)
    : receiveBuffer_(kReceiveBufferSize),
      recordsCaptureFile_(CaptureEnv(env)),
      rawCaptureFile_(CaptureEnv(env)),
      env_(env) {
  // Ticks of the overall limit: with the 100 ms tick, 1000 / 100 gives 10 ticks a second, so 60
  // seconds become 600 ticks.
  overallLimitTicks_ = (1000 / tickMs_) * overallLimitSeconds;
  ResetScript();
  ResetAckChars();
  // Index 0 names the port COM1 and sets its capture paths until OpenPort sets the real index.
  SetPortIndex(0);
}

CSerialComms::~CSerialComms() {
  FreeHexRecords();
  CloseCaptureFiles();
  // An open port is drained and purged before it is closed.
  if (IsPortOpen()) {
    DrainPort();
    PurgePort();
    port_->Close();
  }
}

void CSerialComms::SetPortIndex(int portIndex) {
  portIndex_ = portIndex;
  // The capture file names depend on the port index, so each port keeps its own pair in the
  // capture folder.
  recordsCapturePath_ = JoinFolder(env_.captureFolder, RecordsCaptureFileName(portIndex));
  rawCapturePath_ = JoinFolder(env_.captureFolder, RawCaptureFileName(portIndex));
  portName_ = "COM" + std::to_string(portIndex + 1);
}

int CSerialComms::StepAt(int index) const {
  // An index outside the script reads as Step::kEnd.
  return index >= 0 && index < kScriptLength ? steps_[static_cast<std::size_t>(index)] : Step::kEnd;
}

std::int64_t CSerialComms::NowMs() const {
  const WaitEnvironment& wait = env_.wait ? *env_.wait : DefaultWaitEnvironment();
  // A test's clock replaces the steady clock; the count starts at that clock's epoch, so only
  // differences between readings carry meaning.
  const auto now = wait.now ? wait.now() : std::chrono::steady_clock::now();
  return std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
}

void CSerialComms::Pause(int ms) const {
  BusyWait(0, ms, env_.wait ? *env_.wait : DefaultWaitEnvironment());
}

void CSerialComms::Note(const std::string& text) {
  // The log line carries the port name; the kept note and the owner get the bare text.
  LogDiagnostic(portName_ + ": " + text);
  lastStatusNote_ = text;
  OnStatusNote(text);
}

bool CSerialComms::ScriptHolds(int step) const {
  for (int s : steps_) {
    if (s == step) return true;
  }
  return false;
}

// Returns the result code, not a length; the buffer pointer is written only when one is passed.
int CSerialComms::GetReceiveBuffer(const std::uint8_t** buffer) const {
  if (buffer) *buffer = receiveBuffer_.data();
  return result_;
}

}  // namespace korv
