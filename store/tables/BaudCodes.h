#pragma once
// Line speeds of the settings' baud codes.

#include <cstdint>

namespace korv {

// 1 1200, 2 2400, 3 4800, 4 9600, 5 19200, 6 38400, 7 57600, 8 115200, 9 230400; any other 300.
int BaudFromCode(std::uint8_t code);

}  // namespace korv
