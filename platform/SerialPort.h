#pragma once
// The serial line as the comms engine sees it. One object is one device; the engine opens it by
// device path (a COM number is turned into a path by the port map first), sets the line, and
// then only ever asks for what the line holds now and offers what it can take now: no call may
// block the GUI thread for longer than the short wait it is given.

#include <cstddef>
#include <cstdint>
#include <string>

namespace korv {

// Results of Open, with the values the main frame turns into its port error texts.
namespace SerialOpen {
constexpr int kOk = 0;
constexpr int kFailed = -1;           // any other failure
constexpr int kSettingsRefused = -3;  // not a terminal, or the line settings were refused
constexpr int kMissing = -5;          // no such device
constexpr int kInUse = -9;            // another program (or another instance) holds the line
}  // namespace SerialOpen

enum class Parity : std::uint8_t { kNone, kEven, kOdd };

struct LineBits {
  int dataBits;
  Parity parity;
};

// The line formats of the engine: 1 7E1, 2 8E1, 3 8O1, 4 7N1, 5 7O1, anything else 8N1.
// Always one stop bit.
LineBits LineBitsOf(int lineFormat);

enum class DtrResult : std::uint8_t {
  kDone,
  kNoModemLines,  // the device has no modem-control lines (a pseudo-terminal)
  kFailed,
};

class ISerialPort {
 public:
  virtual ~ISerialPort() = default;

  // One of the SerialOpen results. A failed open leaves the object closed.
  virtual int Open(const std::string& devicePath) = 0;
  virtual bool IsOpen() const = 0;
  virtual void Close() = 0;

  // Raw line with the given speed and line format; 0 or SerialOpen::kSettingsRefused.
  virtual int SetLine(int baud, int lineFormat) = 0;

  // Up to length bytes of what the line holds, waiting at most waitMs for the first byte when
  // it holds nothing. Nothing moved (no data, a hung-up peer, an error) reads as 0.
  virtual std::size_t Read(std::uint8_t* buffer, std::size_t length, int waitMs) = 0;

  // As much of data as the line takes now; when it takes nothing, waits at most waitMs for it
  // to become writable and tries once more. Never blocks beyond that.
  virtual std::size_t Write(const std::uint8_t* data, std::size_t length, int waitMs) = 0;

  // Throws away what is queued in both directions.
  virtual void Purge() = 0;

  virtual DtrResult SetDtr(bool on) = 0;
};

}  // namespace korv
