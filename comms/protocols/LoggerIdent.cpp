/*
 * Identifies a logger from constant tables, as pure functions. AttemptFor gives the logger type
 * and baud of attempt n of a device type's walk. IdentifyCommandFor picks the command builder and
 * its arguments for a logger type. LoggerTypeFromIdent maps an identification record to a type
 * code, and ProbeBaud lists the bauds of the probing walk. Callers raise n until nullopt or 0 ends
 * the walk.
 */
#include "comms/protocols/LoggerIdent.h"

#include <array>

#include "store/files/ByteIO.h"

namespace korv::ident {

std::optional<Attempt> AttemptFor(int deviceType, bool alternate, int n, int lineBaud, bool flag) {
  static constexpr std::array<Attempt, 5> kAlternate{
      {{66, 9600}, {14, 9600}, {14, 19200}, {49, 9600}, {53, 9600}}};
  static constexpr std::array<Attempt, 7> kPlain{
      {{56, 19200}, {14, 19200}, {1, 9600}, {3, 9600}, {1, 19200}, {1, 1200}, {71, 115200}}};
  if (deviceType == 1) {
    // Device type 1 numbers its entries from 1, so n = 3 in the plain walk gives kPlain[2], type 1
    // at 9600.
    if (n < 1) return std::nullopt;
    const auto index = static_cast<std::size_t>(n - 1);
    if (alternate) {
      if (index >= kAlternate.size()) return std::nullopt;
      Attempt a = kAlternate[index];
      // In the alternate walk, type 49 waits 16500 ms when flag is set; the table entry itself
      // keeps 0.
      if (a.loggerType == 49 && flag) a.delayMs = 16500;
      return a;
    }
    if (index >= kPlain.size()) return std::nullopt;
    return kPlain[index];
  }
  static constexpr std::array<int, 3> kLine{56, 1, 3};
  int last = -1;
  // Other device types walk kLine with baud 0. Device types 0 and 17 stop after type 56 at 9600
  // and try all three otherwise, and device type 8 tries 56 and 1. Any other device type keeps
  // last = -1 and gets no attempt.
  if (deviceType == 0 || deviceType == 17) last = lineBaud == 9600 ? 0 : 2;
  if (deviceType == 8) last = 1;
  if (n < 0 || n > last) return std::nullopt;
  return Attempt{kLine[static_cast<std::size_t>(n)], 0, 0};
}

IdentifyCommand IdentifyCommandFor(int loggerType, bool deviceTypeIsOne, int option) {
  switch (loggerType) {
    case 1: case 2: case 51: case 52: return {Builder::kCommand10, 'H', 1};
    case 4: case 5: case 6: return {Builder::kCommand10, 'H', 5};
    case 48: return {Builder::kCommand10, 'H', 48};
    case 144: case 145: case 146: return {Builder::kCommand10, 'H', loggerType};
    case 3: case 50: return {Builder::kCommand20, 'H'};
    case 49: return {Builder::kCommand50, 'h'};
    case 53: return {Builder::kCommand40, 'h'};
    case 57: return {Builder::kCommand1x, 'H'};
    case 11: case 66: return {Builder::kBinary, 'H', 0, 120};
    case 12: case 13: case 56: case 60: case 65: case 67: case 68: case 69: case 72: case 84:
      // Only this group uses option: parameter 1 when it is nonzero.
      return {Builder::kBinary, 'H', 0, 50, option != 0 ? 1 : 0};
    case 63: return {Builder::kBinary, 'H', 0, 50};
    case 71: return {Builder::kBinaryB, 'H', 0, 50};
    case 75: case 77: return {Builder::kBinaryC, 'h', 0, 0, 0, false};
    case 79: case 83: return {Builder::kBinaryC, 'h', 0, 0, 0, true};
    case 58: return {Builder::kBinaryD, 'H', 0, 0, 0, !deviceTypeIsOne};
    case 81: case 82: return {Builder::kBinaryE, 'h', 0, 0, 0, true};
    case 10: case 61: case 62: return {Builder::kBinaryF, 'H'};
    case 14: case 15: return {Builder::kLineFrame, ' '};
    default: return {};
  }
}

int LoggerTypeFromIdent(std::span<const std::uint8_t> record, int current) {
  const std::uint8_t model = ReadU8(record, 274);
  const std::uint8_t flags = ReadU8(record, 55);
  int type = current;
  switch (ReadU8(record, 0)) {
    case 1: case 2: case 3: type = model == '3' ? 65 : 56; break;
    case 4: type = 67; break;
    case 5: case 6: case 7: case 8: case 10: type = 66; break;
    case 9:
      // For byte 0 of 9, a model of '1' or '2' gives 56; otherwise bit 1 of the flags picks 12
      // over 65. A byte 1 of 23 overrides all of these with 84.
      type = model == '2' || model == '1' ? 56 : (flags & 0x02) ? 12 : 65;
      if (ReadU8(record, 1) == 23) type = 84;
      break;
    case 12: type = (flags & 0x06) ? 13 : 68; break;
    case 13: type = 72; break;
    default: break;
  }
  // This applies also when 66 came in as current.
  if (type == 66 && (ReadU8(record, 54) & 0x0F) == 7) type = 11;
  return type;
}

int ProbeBaud(int n, bool alternate) {
  static constexpr std::array<int, 5> kBauds{9600, 19200, 1200, 300, 115200};
  // The alternate walk has a single probe, so n = 1 already returns 0.
  if (alternate) return n == 0 ? 9600 : 0;
  return n >= 0 && n < static_cast<int>(kBauds.size()) ? kBauds[static_cast<std::size_t>(n)] : 0;
}

}  // namespace korv::ident
