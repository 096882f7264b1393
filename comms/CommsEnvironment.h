#pragma once
// What an engine needs from the world: the clock and its waits, the serial port, the COM port
// map and the file layer for the capture files. Tests and benchmarks replace them so that ticks
// run synchronously on a fake port and a fake clock, or on pseudo-terminals.

#include <functional>
#include <memory>
#include <string>

#include "platform/SerialPort.h"
#include "store/time/BusyWait.h"
#include "store/files/SafeStdioFile.h"

namespace korv {

struct CommsEnvironment {
  // Monotonic clock and the sleeper of the engine's short waits; null: DefaultWaitEnvironment().
  const WaitEnvironment* wait = nullptr;
  // A new, closed port object; empty: a termios port.
  std::function<std::unique_ptr<ISerialPort>()> makePort;
  // The device of COMn (n from 1); empty: the COM port map of the working folder.
  std::function<std::string(int comNumber)> deviceForCom;
  // File layer of the capture files; null: one that never pauses between its open tries, so
  // that a capture file that cannot be made never freezes the program.
  FileEnvironment* captureFileEnv = nullptr;
  // Folder of the capture files; empty: the current folder (their names stay relative).
  std::string captureFolder;
};

// The environment of every engine built without one of its own.
CommsEnvironment& DefaultCommsEnvironment();

}  // namespace korv
