// The transport on a POSIX terminal device: termios, flock and TIOCEXCL.

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <optional>
#include <utility>

#include "link/serial_port.h"

namespace qmd {
namespace {

enum class Operation { Open, Read, Write };

// The one place where errno becomes a transport code.
int TransportCode(Operation operation, int error) {
  switch (operation) {
    case Operation::Open:
      return (error == EBUSY || error == EACCES || error == EPERM || error == EWOULDBLOCK)
                 ? kCommAccessDenied
                 : kCommOpenFailed;
    case Operation::Read:
      return error == EAGAIN || error == EWOULDBLOCK || error == EINTR ? 0 : kCommReadFailed;
    case Operation::Write:
      return kCommWriteFailed;
  }
  return kCommOpenFailed;
}

// An open terminal file descriptor; gives up its exclusive mode before closing,
// since the flag outlives the descriptor on a tty that stays open elsewhere
// (a pseudo-terminal whose master is held by the emulated logger).
class TtyHandle {
 public:
  explicit TtyHandle(int fd) : fd_(fd) {}
  TtyHandle(const TtyHandle&) = delete;
  TtyHandle& operator=(const TtyHandle&) = delete;
  ~TtyHandle() {
    if (exclusive_) ::ioctl(fd_, TIOCNXCL);
    ::close(fd_);
  }
  int fd() const { return fd_; }
  void MarkExclusive() { exclusive_ = true; }

 private:
  int fd_;
  bool exclusive_ = false;
};

struct BaudEntry {
  std::uint32_t rate;
  speed_t speed;
};

constexpr BaudEntry kBaudRates[] = {
    {50, B50},         {75, B75},           {110, B110},         {134, B134},
    {150, B150},       {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},     {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},     {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200}, {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000}, {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
};

std::optional<speed_t> SpeedOf(std::uint32_t baudRate) {
  const auto* entry = std::find_if(std::begin(kBaudRates), std::end(kBaudRates),
                                   [&](const BaudEntry& e) { return e.rate == baudRate; });
  if (entry == std::end(kBaudRates)) return std::nullopt;
  return entry->speed;
}

std::optional<tcflag_t> CharacterSizeOf(std::uint8_t byteSize) {
  switch (byteSize) {
    case 5: return CS5;
    case 6: return CS6;
    case 7: return CS7;
    case 8: return CS8;
    default: return std::nullopt;
  }
}

// Raw bytes both ways, no flow control, reads that return at once. Parity and
// stop bits follow the selectors; selectors out of range keep the port's own.
bool ApplyLineSettings(termios& tio, std::uint32_t baudRate, std::uint8_t parity,
                       std::uint8_t stopBits, std::uint8_t byteSize) {
  const std::optional<speed_t> speed = SpeedOf(baudRate);
  const std::optional<tcflag_t> size = CharacterSizeOf(byteSize);
  if (!speed || !size) return false;

  const tcflag_t keptParityControl = tio.c_cflag & (PARENB | PARODD | CMSPAR);
  const tcflag_t keptParityCheck = tio.c_iflag & INPCK;
  cfmakeraw(&tio);
  tio.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK);
  tio.c_cflag &= ~(CRTSCTS | CSIZE | PARENB | PARODD | CMSPAR);
  tio.c_cflag |= CLOCAL | CREAD | *size;
  switch (parity) {
    case 0: break;
    case 1: tio.c_cflag |= PARENB | PARODD; tio.c_iflag |= INPCK; break;
    case 2: tio.c_cflag |= PARENB; tio.c_iflag |= INPCK; break;
    case 3: tio.c_cflag |= PARENB | PARODD | CMSPAR; tio.c_iflag |= INPCK; break;
    default: tio.c_cflag |= keptParityControl; tio.c_iflag |= keptParityCheck; break;
  }
  switch (stopBits) {
    case 0: tio.c_cflag &= ~CSTOPB; break;
    // One and a half stop bits do not exist here; two is the nearest that
    // still gives the receiver its gap.
    case 1:
    case 2: tio.c_cflag |= CSTOPB; break;
    default: break;
  }
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  return cfsetispeed(&tio, *speed) == 0 && cfsetospeed(&tio, *speed) == 0;
}

class PosixPortDevice final : public PortDevice {
 public:
  PosixPortDevice(std::unique_ptr<TtyHandle> tty, std::uint32_t writeTimeoutMs)
      : tty_(std::move(tty)), writeTimeoutMs_(writeTimeoutMs) {}

  int Write(std::span<const std::uint8_t> data) override {
    using Steady = std::chrono::steady_clock;
    const auto deadline = Steady::now() + std::chrono::milliseconds(writeTimeoutMs_);
    std::size_t done = 0;
    while (done < data.size()) {
      const ssize_t n = ::write(tty_->fd(), data.data() + done, data.size() - done);
      if (n >= 0) {
        done += static_cast<std::size_t>(n);
        continue;
      }
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) return TransportCode(Operation::Write, errno);
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Steady::now());
      if (left.count() <= 0) break;
      pollfd waiting{tty_->fd(), POLLOUT, 0};
      if (::poll(&waiting, 1, static_cast<int>(left.count())) == 0) break;
    }
    return static_cast<int>(done);
  }

  int Read(std::span<std::uint8_t> buffer) override {
    if (buffer.empty()) return 0;
    const ssize_t n = ::read(tty_->fd(), buffer.data(), buffer.size());
    return n >= 0 ? static_cast<int>(n) : TransportCode(Operation::Read, errno);
  }

  bool Discard(int which) override {
    return ::tcflush(tty_->fd(), which == 0 ? TCOFLUSH : TCIFLUSH) == 0;
  }

  int OutputQueued() override {
    int queued = 0;
    return ::ioctl(tty_->fd(), TIOCOUTQ, &queued) == 0 ? queued : -1;
  }

 private:
  std::unique_ptr<TtyHandle> tty_;
  std::uint32_t writeTimeoutMs_;
};

// flock catches a second open by any process that also locks; TIOCEXCL makes
// the kernel refuse further opens by programs that do not (root excepted).
int OpenPath(const LinkServices& services, const std::string& path, std::uint32_t baudRate,
             std::uint8_t parity, std::uint8_t stopBits, std::uint8_t byteSize,
             std::uint32_t writeTimeoutMs, SerialPort& port) {
  if (path.empty()) return kCommOpenFailed;
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return TransportCode(Operation::Open, errno);
  auto tty = std::make_unique<TtyHandle>(fd);
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return TransportCode(Operation::Open, errno);
  if (::ioctl(fd, TIOCEXCL) != 0) return TransportCode(Operation::Open, errno);
  tty->MarkExclusive();

  termios tio{};
  if (::tcgetattr(fd, &tio) != 0) return kCommOpenFailed;
  if (!ApplyLineSettings(tio, baudRate, parity, stopBits, byteSize)) return kCommOpenFailed;
  if (::tcsetattr(fd, TCSANOW, &tio) != 0) return kCommOpenFailed;
  ::tcflush(fd, TCOFLUSH);
  ::tcflush(fd, TCIFLUSH);

  port = SerialPort(std::make_unique<PosixPortDevice>(std::move(tty), writeTimeoutMs), services);
  return kCommOk;
}

constexpr std::uint8_t kDeviceParity = 0;
constexpr std::uint8_t kDeviceStopBits = 2;
constexpr std::uint8_t kDeviceByteSize = 8;
constexpr std::uint32_t kDeviceWriteTimeoutMs = 1000;

int StoreOpenResult(int result, SerialPort& opened, SerialPort& port) {
  port = result == kCommOk ? std::move(opened) : SerialPort();
  return result;
}

}  // namespace

// The queue sizes have no counterpart on a POSIX tty: the kernel buffers input
// between polls by itself.
int Comm_Open(const LinkServices& services, std::uint16_t portNumber, std::uint32_t baudRate,
              std::uint8_t parity, std::uint8_t stopBits, std::uint8_t byteSize,
              std::uint32_t /*inQueueSize*/, std::uint32_t /*outQueueSize*/,
              std::uint32_t writeTimeoutMs, SerialPort& port) {
  return OpenPath(services, PortDevicePath(portNumber), baudRate, parity, stopBits, byteSize,
                  writeTimeoutMs, port);
}

int Comm_OpenDevice(const LinkServices& services, std::uint16_t portNumber,
                    std::uint32_t inQueueSize, std::uint32_t outQueueSize,
                    std::uint32_t baudRate, SerialPort& port) {
  SerialPort opened;
  const int result = Comm_Open(services, portNumber, baudRate, kDeviceParity, kDeviceStopBits,
                               kDeviceByteSize, inQueueSize, outQueueSize,
                               kDeviceWriteTimeoutMs, opened);
  return StoreOpenResult(result, opened, port);
}

int Comm_OpenDevicePath(const LinkServices& services, const std::string& path,
                        std::uint32_t /*inQueueSize*/, std::uint32_t /*outQueueSize*/,
                        std::uint32_t baudRate, SerialPort& port) {
  SerialPort opened;
  const int result = OpenPath(services, path, baudRate, kDeviceParity, kDeviceStopBits,
                              kDeviceByteSize, kDeviceWriteTimeoutMs, opened);
  return StoreOpenResult(result, opened, port);
}

}  // namespace qmd
