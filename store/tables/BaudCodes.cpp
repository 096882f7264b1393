/*
 * Turns a stored baud code into a line speed through a ten-entry table. Any code past the table's
 * end gives 300.
 */
#include "store/tables/BaudCodes.h"

#include <iterator>

namespace korv {

int BaudFromCode(std::uint8_t code) {
  static constexpr int kRates[] = {300, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400};
  return code < std::size(kRates) ? kRates[code] : 300;
}

}  // namespace korv
