// The termios port on real pseudo-terminals: the test plays the far end on the master side.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/TermiosSerialPort.h"
#include "platform/support/PtyPair.h"

namespace korv {
namespace {

using namespace std::string_literals;

using test::PtyPair;

// SetLine leaves the slave in raw mode. Canonical input, echo, signal keys and output processing
// are off, the receiver is on, modem control is ignored, and one stop bit is used. Open also left
// the descriptor non-blocking, and every check reads the state back through port.Fd().
TEST(TermiosSerialPort, OpensAPseudoTerminalRawAndExclusive) {
  PtyPair pty;
  CTermiosSerialPort port;
  ASSERT_EQ(port.Open(pty.Path()), SerialOpen::kOk);
  // SetLine answers 0 when it takes the settings. Refusals come back as
  // SerialOpen::kSettingsRefused, as the speed test shows.
  ASSERT_EQ(port.SetLine(9600, 0), 0);
  termios t{};
  ASSERT_EQ(tcgetattr(port.Fd(), &t), 0);
  EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B9600));
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(t.c_oflag & OPOST, 0u);
  EXPECT_NE(t.c_cflag & CLOCAL, 0u);
  EXPECT_NE(t.c_cflag & CREAD, 0u);
  EXPECT_EQ(t.c_cflag & CSTOPB, 0u);
  EXPECT_EQ(fcntl(port.Fd(), F_GETFL) & O_NONBLOCK, O_NONBLOCK);
}

// Every listed baud rate must set the matching speed_t for both input and output.
TEST(TermiosSerialPort, SpeedsFromTheTable) {
  PtyPair pty;
  CTermiosSerialPort port;
  ASSERT_EQ(port.Open(pty.Path()), SerialOpen::kOk);
  const struct {
    int baud;
    speed_t speed;
  } speeds[] = {{300, B300}, {1200, B1200}, {19200, B19200}, {115200, B115200}, {230400, B230400}};
  for (const auto& s : speeds) {
    ASSERT_EQ(port.SetLine(s.baud, 0), 0) << s.baud;
    termios t{};
    tcgetattr(port.Fd(), &t);
    EXPECT_EQ(cfgetispeed(&t), s.speed) << s.baud;
    EXPECT_EQ(cfgetospeed(&t), s.speed) << s.baud;
  }
  // Rates outside the table are refused rather than set. This holds for a round figure like 256000
  // as much as for 12345.
  EXPECT_EQ(port.SetLine(256000, 0), SerialOpen::kSettingsRefused);
  EXPECT_EQ(port.SetLine(12345, 0), SerialOpen::kSettingsRefused);
}

// Every line format is accepted; what a pseudo-terminal keeps of data bits and parity is its own
// business (it forces 8N1), so the bits are checked in the table, not read back.
TEST(TermiosSerialPort, LineFormats) {
  PtyPair pty;
  CTermiosSerialPort port;
  ASSERT_EQ(port.Open(pty.Path()), SerialOpen::kOk);
  // All eight formats, 0 to 7, are accepted on a pseudo-terminal even though it keeps none of
  // them.
  for (int format = 0; format <= 7; ++format) EXPECT_EQ(port.SetLine(9600, format), 0) << format;
  const struct {
    int format, bits;
    Parity parity;
  } table[] = {{0, 8, Parity::kNone}, {1, 7, Parity::kEven}, {2, 8, Parity::kEven}, {3, 8, Parity::kOdd},
               {4, 7, Parity::kNone}, {5, 7, Parity::kOdd}, {6, 8, Parity::kNone}, {255, 8, Parity::kNone}};
  // Format 255 lies outside 0 to 7 and still yields 8 data bits without parity, the same as 0 and
  // 6.
  for (const auto& row : table) {
    EXPECT_EQ(LineBitsOf(row.format).dataBits, row.bits) << row.format;
    EXPECT_EQ(LineBitsOf(row.format).parity, row.parity) << row.format;
  }
}

// A read with a 0 ms wait returns at once when the line is empty. With a 200 ms wait it returns
// the bytes the peer sent.
TEST(TermiosSerialPort, ReadsTakeWhatTheLineHoldsAndWritesReachThePeer) {
  PtyPair pty;
  CTermiosSerialPort port;
  ASSERT_EQ(port.Open(pty.Path()), SerialOpen::kOk);
  ASSERT_EQ(port.SetLine(9600, 0), 0);
  std::uint8_t buf[64];
  EXPECT_EQ(port.Read(buf, sizeof buf, 0), 0u);  // nothing there: at once
  // The s suffix keeps the embedded NUL, so six bytes are sent.
  ASSERT_TRUE(pty.PeerWrite("AB\0C\r\n"s));
  const std::size_t n = port.Read(buf, sizeof buf, 200);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), n), "AB\0C\r\n"s);  // raw: CR and LF as sent
  const std::string out = "ATZ\r";
  // Even with no wait, the whole short command goes out, because the empty pseudo-terminal buffer
  // has room for it.
  EXPECT_EQ(port.Write(reinterpret_cast<const std::uint8_t*>(out.data()), out.size(), 0), out.size());
  EXPECT_EQ(pty.PeerRead(), "ATZ\r");
}

// The peer never reads. The loop writes 4096-byte chunks with a 20 ms wait until Write returns 0,
// at most 1000 times, so the buffer is full.
TEST(TermiosSerialPort, WritesNeverBlockOnAPeerThatStopsReading) {
  PtyPair pty;
  CTermiosSerialPort port;
  ASSERT_EQ(port.Open(pty.Path()), SerialOpen::kOk);
  ASSERT_EQ(port.SetLine(115200, 0), 0);
  const std::string chunk(4096, 'x');
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(chunk.data());
  std::size_t total = 0;
  for (int i = 0; i < 1000; ++i) {
    const std::size_t n = port.Write(bytes, chunk.size(), 20);
    // Zero means nothing fitted within the 20 ms wait.
    if (n == 0) break;
    total += n;
  }
  ASSERT_GT(total, 0u);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(port.Write(bytes, chunk.size(), 5), 0u);
  // A full line must make a 5 ms write give up quickly. The 100 ms bound leaves slack for
  // scheduling.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
}

// A pseudo-terminal has no DTR, so both setting and clearing report kNoModemLines instead of
// failing silently.
TEST(TermiosSerialPort, PseudoTerminalHasNoModemLines) {
  PtyPair pty;
  CTermiosSerialPort port;
  ASSERT_EQ(port.Open(pty.Path()), SerialOpen::kOk);
  EXPECT_EQ(port.SetDtr(false), DtrResult::kNoModemLines);
  EXPECT_EQ(port.SetDtr(true), DtrResult::kNoModemLines);
}

// A failed Open leaves the port closed. After that, SetLine is refused and Read and Write return 0
// bytes without touching any descriptor.
TEST(TermiosSerialPort, OpenFailures) {
  CTermiosSerialPort port;
  EXPECT_EQ(port.Open("/dev/korv-no-such-tty"), SerialOpen::kMissing);
  EXPECT_EQ(port.Open("/no-such-folder/ttyS0"), SerialOpen::kMissing);
  // /dev/null opens, but it refuses terminal settings.
  EXPECT_EQ(port.Open("/dev/null"), SerialOpen::kSettingsRefused);  // not a terminal
  EXPECT_FALSE(port.IsOpen());
  EXPECT_EQ(port.SetLine(9600, 0), SerialOpen::kSettingsRefused);
  std::uint8_t b = 0;
  EXPECT_EQ(port.Read(&b, 1, 0), 0u);
  EXPECT_EQ(port.Write(&b, 1, 0), 0u);
}

// Another program holds the line: the second opener gets "in use", also as root (for whom the
// terminal's own exclusive flag does not count); once the holder is gone the line opens.
TEST(TermiosSerialPort, LineHeldByAnotherProcessIsInUse) {
  // The child opens the line as holder and reports 'y' or 'n' through the ready pipe. It then
  // blocks on the release pipe, keeping the line open until the parent writes a byte.
  PtyPair pty;
  int ready[2], release[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(release), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    CTermiosSerialPort holder;
    const char opened = holder.Open(pty.Path()) == SerialOpen::kOk ? 'y' : 'n';
    (void)!::write(ready[1], &opened, 1);
    char c;
    (void)!::read(release[0], &c, 1);
    _exit(0);
  }
  char opened = 0;
  // This blocking read makes sure the child's Open has finished before the second opener tries.
  ASSERT_EQ(::read(ready[0], &opened, 1), 1);
  ASSERT_EQ(opened, 'y');
  CTermiosSerialPort second;
  EXPECT_EQ(second.Open(pty.Path()), SerialOpen::kInUse);
  EXPECT_FALSE(second.IsOpen());
  (void)!::write(release[1], "x", 1);
  int status = 0;
  // Once waitpid returns, the child has exited and its descriptor is closed, so the reopen must
  // succeed.
  waitpid(child, &status, 0);
  EXPECT_EQ(second.Open(pty.Path()), SerialOpen::kOk);
  for (int fd : {ready[0], ready[1], release[0], release[1]}) ::close(fd);
}

}  // namespace
}  // namespace korv
