/*
 * Checks how a serial port name is matched against device description texts, and how CComPortNames
 * builds its list of COMn entries from a SerialDeviceEnumerator. A fake enumerator hands out fixed
 * texts and a scripted status for each listing, and it counts its listings. The tests can then see
 * how often the constructor asks for devices and what the names look like when a listing fails.
 */
#include "store/settings/ComPortNames.h"

#include <gtest/gtest.h>

namespace korv {
namespace {

class FakeDevices : public SerialDeviceEnumerator {
 public:
  std::vector<std::string> texts;
  std::vector<int> statuses;  // one per listing; 0 once used up
  int listings = 0;
  // Each call copies every text into out, whatever the status, and returns the status scripted for
  // this call's index.
  int List(std::vector<std::string>& out) override {
    out = texts;
    // Once the scripted statuses are used up the result is 0, so an empty statuses vector makes
    // every listing succeed.
    int status = listings < static_cast<int>(statuses.size()) ? statuses[listings] : 0;
    ++listings;
    return status;
  }
};

// Matching is case-sensitive and needs only one occurrence of the name with no digit after it. In
// "COM12 and COM1" the first hit fails but the later one counts, and a letter after the name still
// matches.
TEST(ComPortNames, PortNameMatchesOnlyWhenNoDigitFollows) {
  struct Case {
    const char* text;
    const char* name;
    bool match;
  } cases[] = {
      {"Modem (COM1)", "COM1", true},      {"Modem (COM12)", "COM1", false},
      {"COM12 and COM1", "COM1", true},    {"Port COM1", "COM1", true},
      {"COM1A", "COM1", true},             {"", "COM1", false},
      {"Modem (COM12)", "COM12", true},    {"com1", "COM1", false},
  };
  for (const Case& c : cases) EXPECT_EQ(NamesPort(c.text, c.name), c.match) << c.text << " / " << c.name;
}

TEST(ComPortNames, CompletesPlainNamesFromDeviceTexts) {
  FakeDevices devices;
  devices.texts = {"USB Serial (COM12)", "Modem (COM2)", "Other modem (COM2)"};
  // Twelve ports give COM1 to COM12. Each entry is "COMn: text" built from the first device text
  // that names the port, or plain "COMn" when no text names it.
  CComPortNames names(12, devices);
  int count = 0;
  const auto& list = names.GetNames(count);
  ASSERT_EQ(count, 12);
  EXPECT_EQ(list[0], "COM1") << "COM12's device is not COM1's";
  EXPECT_EQ(list[1], "COM2: Modem (COM2)") << "the first device that names a port wins";
  EXPECT_EQ(list[2], "COM3");
  EXPECT_EQ(list[11], "COM12: USB Serial (COM12)");
  EXPECT_EQ(names.Status(), 0);
  EXPECT_EQ(devices.listings, 1);
}

TEST(ComPortNames, FailedListingIsTriedFiveTimesAndLeavesPlainNames) {
  FakeDevices devices;
  // Six failures are scripted but only five listings happen, so the constructor gives up after
  // five tries and Status keeps the last failure code.
  devices.statuses = {-6, -6, -6, -6, -6, -6};
  CComPortNames names(2, devices);
  EXPECT_EQ(devices.listings, 5);
  EXPECT_EQ(names.Status(), -6);
  EXPECT_EQ(names.Names(), (std::vector<std::string>{"COM1", "COM2"}));

  FakeDevices flaky;
  // The first listing fails and the second succeeds, and listing stops at that first success.
  flaky.statuses = {-6, 0};
  flaky.texts = {"Modem (COM1)"};
  CComPortNames second(1, flaky);
  EXPECT_EQ(flaky.listings, 2);
  EXPECT_EQ(second.Names(), (std::vector<std::string>{"COM1: Modem (COM1)"}));
}

TEST(ComPortNames, NoCountBuildsNothing) {
  FakeDevices devices;
  CComPortNames names(0, devices);
  EXPECT_TRUE(names.Names().empty());
  // A count of zero never asks for devices. FreeNames empties a list that was already built.
  EXPECT_EQ(devices.listings, 0);
  CComPortNames some(3, devices);
  some.FreeNames();
  EXPECT_TRUE(some.Names().empty());
}

}  // namespace
}  // namespace korv
