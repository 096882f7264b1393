// The two capture files of a port and the line capture step (16).
#include <cstdio>

#include "comms/SerialComms.h"

namespace korv {

namespace {
constexpr unsigned kBinaryCreate =
    FileMode::modeCreate | FileMode::modeReadWrite | FileMode::shareExclusive | FileMode::typeBinary;
// Text mode: a received LF is stored as CR LF, as the report parsers expect.
constexpr unsigned kTextCreate =
    FileMode::modeCreate | FileMode::modeWrite | FileMode::shareExclusive | FileMode::typeText;
// A line that streams faster than the tick empties it cannot hold the GUI thread.
constexpr int kMaxCaptureReadsPerTick = 8;
}  // namespace

// One open without pauses; a failure is logged and shown on the port's status line.
bool CSerialComms::CreateCaptureFile(CSafeStdioFile& file, const std::string& path, unsigned flags) {
  std::remove(path.c_str());
  if (file.Open(path, flags)) return true;
  Note("the capture file " + path + " could not be created (cause " + std::to_string(file.LastCause()) + ")");
  return false;
}

bool CSerialComms::OpenCaptureFiles(CaptureFiles mode) {
  captureWriteFailed_ = false;
  switch (mode) {
    case CaptureFiles::kNoCapture:
      return true;
    case CaptureFiles::kRecordsText:
      return CreateCaptureFile(recordsCaptureFile_, recordsCapturePath_, kTextCreate);
    case CaptureFiles::kBoth: {
      const bool records = CreateCaptureFile(recordsCaptureFile_, recordsCapturePath_, kBinaryCreate);
      if (!records) {
        std::remove(rawCapturePath_.c_str());
        return false;
      }
      return CreateCaptureFile(rawCaptureFile_, rawCapturePath_, kBinaryCreate);
    }
  }
  return true;
}

void CSerialComms::CloseCaptureFiles() {
  recordsCaptureFile_.Close();
  rawCaptureFile_.Close();
}

std::string CSerialComms::CloseCaptureFile() {
  recordsCaptureFile_.Close();
  return recordsCapturePath_;
}

// Step 16: every chunk the line holds, NUL bytes removed, to the records capture file and the
// owner. Silence for the step time-out is the normal end of the step (see HandleTimeOut).
void CSerialComms::CaptureLines() {
  for (int reads = 0; reads < kMaxCaptureReadsPerTick; ++reads) {
    const std::size_t n = ReadPort(receiveBuffer_.data(), kMaxRead, false, true);
    if (n == 0) break;
    stepTicks_ = 0;
    const std::string_view text(reinterpret_cast<const char*>(receiveBuffer_.data()), n);
    if (!recordsCaptureFile_.WriteString(text) && !captureWriteFailed_) {
      captureWriteFailed_ = true;
      Note("the capture file " + recordsCapturePath_ + " could not be written");
    }
    OnTextReceived(text);
  }
}

}  // namespace korv
