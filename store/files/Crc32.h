#pragma once
// The CRC-32 of zip and Ethernet (reflected polynomial 0xEDB88320): a check that a record this
// program wrote itself is whole, so that a record torn by a power cut is never taken as valid.

#include <cstdint>

#include "store/files/ByteIO.h"

namespace korv {

std::uint32_t Crc32(ConstBytes bytes);

}  // namespace korv
