/*
 * Tests for CPortMap and ParseComPortName. By default COMn maps to /dev/ttyS(n-1), and PortFor
 * maps it back. Text in the map file can override single ports, and Load reads that file from a
 * folder. Badly formed entries are skipped and leave the default in place.
 */
#include "platform/serial/PortMap.h"

#include <gtest/gtest.h>

#include "store/support/ScratchFolder.h"

namespace korv {
namespace {

// Port 0 has no device and yields an empty path. PortFor accepts only /dev/ttyS followed by digits
// alone, so both a bare "/dev/ttyS" and "/dev/ttyS1x" give no port.
TEST(PortMap, DefaultsToTtySOneBelow) {
  CPortMap map;
  EXPECT_EQ(map.DevicePath(1), "/dev/ttyS0");
  EXPECT_EQ(map.DevicePath(32), "/dev/ttyS31");
  EXPECT_EQ(map.DevicePath(0), "");
  EXPECT_EQ(map.PortFor("/dev/ttyS2"), 3);
  EXPECT_EQ(map.PortFor("/dev/ttyUSB0"), std::nullopt);
  EXPECT_EQ(map.PortFor("/dev/ttyS"), std::nullopt);
  EXPECT_EQ(map.PortFor("/dev/ttyS1x"), std::nullopt);
}

// Only lines of the form COMn=absolute path count. Case, spaces and CR LF endings do not matter.
// Lines starting with # or ;, relative paths, non-numeric names and COM0 are all dropped, which is
// why only COM3 and COM12 end up as overrides.
TEST(PortMap, FileOverridesSinglePortsAndSkipsWhatIsNotAMapping) {
  CPortMap map = CPortMap::FromText(
      "# adapters\r\n"
      "COM3=/dev/ttyUSB0\r\n"
      "  com12 = /dev/serial/by-id/usb-FTDI-if00  \n"
      "COM4=ttyUSB1\n"           // not an absolute device path
      "COMX=/dev/ttyUSB2\n"
      "COM0=/dev/ttyUSB3\n"
      "; COM5=/dev/ttyACM0\n"
      "noise\n");
  EXPECT_EQ(map.DevicePath(3), "/dev/ttyUSB0");
  EXPECT_EQ(map.DevicePath(12), "/dev/serial/by-id/usb-FTDI-if00");
  EXPECT_EQ(map.DevicePath(4), "/dev/ttyS3");
  EXPECT_EQ(map.DevicePath(5), "/dev/ttyS4");
  EXPECT_EQ(map.Overrides().size(), 2u);
  EXPECT_EQ(map.PortFor("/dev/ttyUSB0"), 3);
  // The reverse lookup follows the override, so the old default device of COM3 no longer names any
  // port.
  EXPECT_EQ(map.PortFor("/dev/ttyS2"), std::nullopt) << "COM3 now uses another device";
}

// The file is found under its upper-case name. A folder without the file gives the plain default
// map.
TEST(PortMap, LoadsFromTheFolderWhateverTheCase) {
  test::ScratchFolder dir;
  dir.Write("COMPORTS.MAP", "COM1=/dev/ttyACM0\n");
  EXPECT_EQ(CPortMap::Load(dir.Path()).DevicePath(1), "/dev/ttyACM0");
  test::ScratchFolder empty;
  EXPECT_EQ(CPortMap::Load(empty.Path()).DevicePath(1), "/dev/ttyS0");
}

TEST(PortMap, ParsesPortNames) {
  EXPECT_EQ(ParseComPortName("COM1"), 1);
  EXPECT_EQ(ParseComPortName(" com32 "), 32);
  EXPECT_EQ(ParseComPortName("COM"), std::nullopt);
  EXPECT_EQ(ParseComPortName("COM1a"), std::nullopt);
  EXPECT_EQ(ParseComPortName("LPT1"), std::nullopt);
  // The number is bounded: COM32 parses, but COM256 is refused.
  EXPECT_EQ(ParseComPortName("COM256"), std::nullopt);
}

}  // namespace
}  // namespace korv
