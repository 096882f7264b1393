/*
 * Unknown format numbers, zero included, fall to the default of eight data bits and no parity.
 */
#include "platform/SerialPort.h"

namespace korv {

LineBits LineBitsOf(int lineFormat) {
  switch (lineFormat) {
    case 1: return {7, Parity::kEven};
    case 2: return {8, Parity::kEven};
    case 3: return {8, Parity::kOdd};
    case 4: return {7, Parity::kNone};
    case 5: return {7, Parity::kOdd};
    default: return {8, Parity::kNone};
  }
}

}  // namespace korv
