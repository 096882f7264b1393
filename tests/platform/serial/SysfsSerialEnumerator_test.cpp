// This machine's serial devices as sysfs shows them, on a made-up sysfs tree.
#include "platform/serial/SysfsSerialEnumerator.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "store/settings/ComPortNames.h"
#include "store/support/FailingFolderReads.h"
#include "store/support/ScratchFolder.h"

namespace korv {
namespace {

namespace fs = std::filesystem;

// A small /sys tree: a USB adapter, a present UART, an absent UART and a virtual terminal.
struct FakeSys {
  test::ScratchFolder root;
  FakeSys() {
    fs::create_directories(root / "bus/usb-serial/drivers/ftdi_sio");
    fs::create_directories(root / "bus/platform/drivers/serial8250");
    fs::create_directories(root / "devices/usb1/1-1/1-1:1.0/ttyUSB0");
    root.Write("devices/usb1/1-1/product", "FT232R USB UART\n");
    root.Write("devices/usb1/1-1/manufacturer", "FTDI\n");
    fs::create_directory_symlink(root / "bus/usb-serial/drivers/ftdi_sio", root / "devices/usb1/1-1/1-1:1.0/ttyUSB0/driver");
    fs::create_directories(root / "devices/platform/serial8250");
    fs::create_directory_symlink(root / "bus/platform/drivers/serial8250", root / "devices/platform/serial8250/driver");
    AddTty("ttyUSB0", root / "devices/usb1/1-1/1-1:1.0/ttyUSB0", "");
    AddTty("ttyS0", root / "devices/platform/serial8250", "4");
    AddTty("ttyS1", root / "devices/platform/serial8250", "0");
    fs::create_directories(root / "class/tty/tty1");  // no device behind it
  }
  void AddTty(const std::string& name, const fs::path& device, const std::string& type) {
    fs::create_directories(root / ("class/tty/" + name));
    fs::create_directory_symlink(device, root / ("class/tty/" + name + "/device"));
    if (!type.empty()) root.Write("class/tty/" + name + "/type", type + "\n");
  }
};

TEST(SysfsSerialEnumerator, ListsPresentPortsWithTheirComNames) {
  FakeSys sys;
  SysfsSerialEnumerator devices(CPortMap::FromText("COM3=/dev/ttyUSB0\n"), sys.root.Path());
  std::vector<std::string> texts;
  EXPECT_EQ(devices.List(texts), 0);
  EXPECT_EQ(texts, (std::vector<std::string>{"Communications Port (COM1)", "FTDI FT232R USB UART (COM3)"}));

  CComPortNames names(4, devices);
  EXPECT_EQ(names.Names(), (std::vector<std::string>{"COM1: Communications Port (COM1)", "COM2",
                                                     "COM3: FTDI FT232R USB UART (COM3)", "COM4"}));
}

TEST(SysfsSerialEnumerator, UnmappedDeviceIsNamedByItsPathAndNoSysfsFails) {
  FakeSys sys;
  SysfsSerialEnumerator devices(CPortMap(), sys.root.Path());
  std::vector<std::string> texts;
  devices.List(texts);
  EXPECT_EQ(texts.back(), "FTDI FT232R USB UART (/dev/ttyUSB0)");
  SysfsSerialEnumerator none(CPortMap(), sys.root / "nothing");
  EXPECT_EQ(none.List(texts), kDeviceListFailed);
}

// A tty folder whose read fails part-way (the settings ask for the port names, also in a Qt
// slot): no list, and no exception.
TEST(SysfsSerialEnumerator, ATtyFolderWhoseReadFailsPartWayGivesNoList) {
  FakeSys sys;
  test::FillFolder(sys.root / "class/tty");
  EXPECT_EQ(test::InChild([&] {
              test::FailFolderReadsPartWayThrough(sys.root / "class/tty");
              SysfsSerialEnumerator devices(CPortMap(), sys.root.Path());
              std::vector<std::string> texts;
              return devices.List(texts) == kDeviceListFailed ? 0 : 1;
            }),
            0);
}

}  // namespace
}  // namespace korv
