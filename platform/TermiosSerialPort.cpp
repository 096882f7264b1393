#include "platform/TermiosSerialPort.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

namespace korv {

namespace {

struct SpeedEntry {
  int baud;
  speed_t speed;
};

// 230400 is set as 230400: the line must run at the speed the logger was configured for.
constexpr SpeedEntry kSpeeds[] = {
    {110, B110},       {300, B300},       {600, B600},       {1200, B1200},
    {2400, B2400},     {4800, B4800},     {9600, B9600},     {19200, B19200},
    {38400, B38400},   {57600, B57600},   {115200, B115200}, {230400, B230400},
};

int OpenFailure(int error) {
  switch (error) {
    case ENOENT:
    case ENXIO:
    case ENODEV:
    case ENOTDIR: return SerialOpen::kMissing;
    case EACCES:
    case EPERM:
    case EBUSY:
    case EWOULDBLOCK: return SerialOpen::kInUse;
    default: return SerialOpen::kFailed;
  }
}

tcflag_t DataBitsFlag(int bits) { return bits == 7 ? CS7 : CS8; }

}  // namespace

bool TermiosSpeedOf(int baud, speed_t& speed) {
  for (const SpeedEntry& e : kSpeeds) {
    if (e.baud == baud) {
      speed = e.speed;
      return true;
    }
  }
  return false;
}

CTermiosSerialPort::~CTermiosSerialPort() { Close(); }

int CTermiosSerialPort::Open(const std::string& devicePath) {
  Close();
  int fd = ::open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return OpenFailure(errno);
  if (!isatty(fd)) {
    ::close(fd);
    return SerialOpen::kSettingsRefused;
  }
  // The lock first: TIOCEXCL is a flag of the device, and setting it on a line that another
  // holder owns would change that holder's line.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int error = errno;
    ::close(fd);
    return error == EWOULDBLOCK ? SerialOpen::kInUse : SerialOpen::kFailed;
  }
  if (ioctl(fd, TIOCEXCL) != 0) {
    ::close(fd);
    return SerialOpen::kFailed;
  }
  fd_ = fd;
  return SerialOpen::kOk;
}

void CTermiosSerialPort::Close() {
  if (fd_ < 0) return;
  // Output still queued would hold close() until it drains (up to the driver's closing wait,
  // 30 s on a stuck line): it is thrown away, as the engine purges before closing anyway.
  tcflush(fd_, TCOFLUSH);
  ioctl(fd_, TIOCNXCL);
  ::close(fd_);  // also releases the lock
  fd_ = -1;
}

int CTermiosSerialPort::SetLine(int baud, int lineFormat) {
  termios t{};
  speed_t speed;
  if (fd_ < 0 || tcgetattr(fd_, &t) != 0 || !TermiosSpeedOf(baud, speed)) {
    return SerialOpen::kSettingsRefused;
  }
  cfmakeraw(&t);
  const LineBits bits = LineBitsOf(lineFormat);
  t.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
  t.c_cflag |= CLOCAL | CREAD | DataBitsFlag(bits.dataBits);
  if (bits.parity != Parity::kNone) t.c_cflag |= PARENB;
  if (bits.parity == Parity::kOdd) t.c_cflag |= PARODD;
  // Bytes pass as received: no flow control, no parity marking or stripping.
  t.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK | PARMRK | ISTRIP | IGNPAR);
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  if (cfsetispeed(&t, speed) != 0 || cfsetospeed(&t, speed) != 0) return SerialOpen::kSettingsRefused;
  if (tcsetattr(fd_, TCSANOW, &t) != 0 && !OnlyCharacterFormatDiffers(t)) return SerialOpen::kSettingsRefused;
  return SerialOpen::kOk;
}

// The C library reads the settings back after setting them and fails the call when data bits or
// parity did not stick; a pseudo-terminal always keeps 8N1, whatever is asked. The line counts as
// set when everything else did stick: the speed and the raw-mode flags.
bool CTermiosSerialPort::OnlyCharacterFormatDiffers(const termios& wanted) const {
  termios now{};
  if (tcgetattr(fd_, &now) != 0) return false;
  return cfgetispeed(&now) == cfgetispeed(&wanted) && cfgetospeed(&now) == cfgetospeed(&wanted) &&
         now.c_iflag == wanted.c_iflag && now.c_oflag == wanted.c_oflag && now.c_lflag == wanted.c_lflag &&
         (now.c_cflag & (CLOCAL | CREAD)) == (CLOCAL | CREAD);
}

bool CTermiosSerialPort::WaitFor(short events, int waitMs) const {
  pollfd p{fd_, events, 0};
  int r;
  do {
    r = poll(&p, 1, waitMs);
  } while (r < 0 && errno == EINTR);
  return r > 0 && (p.revents & events) != 0;
}

std::size_t CTermiosSerialPort::Read(std::uint8_t* buffer, std::size_t length, int waitMs) {
  if (fd_ < 0 || length == 0) return 0;
  if (waitMs > 0 && !WaitFor(POLLIN, waitMs)) return 0;
  ssize_t n;
  do {
    n = ::read(fd_, buffer, length);
  } while (n < 0 && errno == EINTR);
  // EAGAIN (nothing there), EIO (the peer hung up) and end of file all mean nothing moved.
  return n > 0 ? static_cast<std::size_t>(n) : 0;
}

std::size_t CTermiosSerialPort::Write(const std::uint8_t* data, std::size_t length, int waitMs) {
  if (fd_ < 0 || length == 0) return 0;
  for (int attempt = 0; attempt < 2; ++attempt) {
    ssize_t n;
    do {
      n = ::write(fd_, data, length);
    } while (n < 0 && errno == EINTR);
    if (n > 0) return static_cast<std::size_t>(n);
    if (attempt > 0 || waitMs <= 0 || (n < 0 && errno != EAGAIN) || !WaitFor(POLLOUT, waitMs)) break;
  }
  return 0;
}

void CTermiosSerialPort::Purge() {
  if (fd_ >= 0) tcflush(fd_, TCIOFLUSH);
}

DtrResult CTermiosSerialPort::SetDtr(bool on) {
  if (fd_ < 0) return DtrResult::kFailed;
  int bits = TIOCM_DTR;
  if (ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bits) == 0) return DtrResult::kDone;
  return (errno == ENOTTY || errno == EINVAL) ? DtrResult::kNoModemLines : DtrResult::kFailed;
}

}  // namespace korv
