// The transport on a POSIX terminal device: termios, flock and TIOCEXCL.

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <utility>

#include "link/line_settings_posix.h"
#include "link/serial_port.h"

namespace qmd {
namespace {

enum class Operation { Open, Read, Write };

thread_local AccessRefusal lastRefusal = AccessRefusal::None;

AccessRefusal RefusalOf(int error) {
  if (error == EACCES || error == EPERM) return AccessRefusal::PermissionDenied;
  if (error == EBUSY || error == EWOULDBLOCK) return AccessRefusal::Busy;
  return AccessRefusal::None;
}

// The one place where errno becomes a transport code.
int TransportCode(Operation operation, int error) {
  switch (operation) {
    case Operation::Open:
      lastRefusal = RefusalOf(error);
      return lastRefusal != AccessRefusal::None ? kCommAccessDenied : kCommOpenFailed;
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
    if (n < 0) return TransportCode(Operation::Read, errno);
    // A hung-up tty (device unplugged, pseudo-terminal master closed) reads as
    // end of file, which looks like "nothing yet" with VMIN=0 VTIME=0.
    if (n == 0 && HungUp()) return kCommReadFailed;
    return static_cast<int>(n);
  }

  bool Discard(int which) override {
    return ::tcflush(tty_->fd(), which == 0 ? TCOFLUSH : TCIFLUSH) == 0;
  }

  int OutputQueued() override {
    int queued = 0;
    return ::ioctl(tty_->fd(), TIOCOUTQ, &queued) == 0 ? queued : -1;
  }

 private:
  bool HungUp() const {
    pollfd state{tty_->fd(), POLLIN, 0};
    return ::poll(&state, 1, 0) > 0 && (state.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
  }

  std::unique_ptr<TtyHandle> tty_;
  std::uint32_t writeTimeoutMs_;
};

// flock catches a second open by any process that also locks; TIOCEXCL makes
// the kernel refuse further opens by programs that do not (root excepted).
int OpenPath(const LinkServices& services, const std::string& path, std::uint32_t baudRate,
             std::uint8_t parity, std::uint8_t stopBits, std::uint8_t byteSize,
             std::uint32_t writeTimeoutMs, SerialPort& port) {
  lastRefusal = AccessRefusal::None;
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

}  // namespace

AccessRefusal Comm_LastAccessRefusal() { return lastRefusal; }

// The queue sizes have no counterpart on a POSIX tty: the kernel buffers input
// between polls by itself.
int Comm_Open(const LinkServices& services, std::uint16_t portNumber, std::uint32_t baudRate,
              std::uint8_t parity, std::uint8_t stopBits, std::uint8_t byteSize,
              std::uint32_t /*inQueueSize*/, std::uint32_t /*outQueueSize*/,
              std::uint32_t writeTimeoutMs, SerialPort& port) {
  return OpenPath(services, PortDevicePath(portNumber), baudRate, parity, stopBits, byteSize,
                  writeTimeoutMs, port);
}

int Comm_OpenPath(const LinkServices& services, const std::string& path, std::uint32_t baudRate,
                  std::uint8_t parity, std::uint8_t stopBits, std::uint8_t byteSize,
                  std::uint32_t /*inQueueSize*/, std::uint32_t /*outQueueSize*/,
                  std::uint32_t writeTimeoutMs, SerialPort& port) {
  return OpenPath(services, path, baudRate, parity, stopBits, byteSize, writeTimeoutMs, port);
}

}  // namespace qmd
