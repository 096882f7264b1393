#pragma once
// Logger identification: the attempts of the walk (logger type code and baud) for each device
// type, which identification command each logger type takes, the type code that an
// identification record names, and the bauds of the baud probing walk. Plain C++.

#include <cstdint>
#include <optional>
#include <span>

namespace korv::ident {

inline constexpr int kFailed = 255;

struct Attempt {
  int loggerType = 0;
  int baud = 0;  // 0: the line stays as it is
  int delayMs = 0;
};

// Attempt n of the walk (for device type 1, attempt 0 is the 9600-baud probe and has no entry);
// nullopt past the end of the device type's table.
std::optional<Attempt> AttemptFor(int deviceType, bool alternate, int n, int lineBaud, bool flag);

enum class Builder : std::uint8_t {
  kNone, kCommand10, kCommand20, kCommand50, kCommand40, kCommand1x,
  kBinary, kBinaryB, kBinaryC, kBinaryD, kBinaryE, kBinaryF, kLineFrame,
};

struct IdentifyCommand {
  Builder builder = Builder::kNone;
  char letter = 'H';
  int typeArgument = 0;
  int pacingMs = 0;
  int parameter = 0;
  bool flag = true;  // families C, D, E: family byte 0x02 and acknowledgement
};

IdentifyCommand IdentifyCommandFor(int loggerType, bool deviceTypeIsOne, int option);

// The type code an identification record names; `current` when the record does not decide.
int LoggerTypeFromIdent(std::span<const std::uint8_t> record, int current);

// The baud of probe n; 0 ends the walk.
int ProbeBaud(int n, bool alternate);

}  // namespace korv::ident
