/*
 * Opens a terminal device non-blocking and in raw mode. Open wraps the descriptor in a
 * TerminalDevice, and Rearm closes it and opens the same path again.
 */
#include "sim/terminal_device.h"

#include <fcntl.h>
#include <termios.h>

#include <cerrno>
#include <cstring>

namespace qmd {
namespace {

// A gadget's port starts in canonical mode with echo: raw, or the host would
// hear its own frames back.
UniqueFd OpenRaw(const std::string& path, std::string& error) {
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) {
    error = "cannot open " + path + ": " + std::strerror(errno);
    return fd;
  }
  termios settings{};
  if (::tcgetattr(fd.get(), &settings) != 0) {
    error = path + " is not a terminal: " + std::strerror(errno);
    return UniqueFd();
  }
  ::cfmakeraw(&settings);
  // CLOCAL makes the port ignore the modem control lines, and CREAD turns the receiver on.
  settings.c_cflag |= CLOCAL | CREAD;
  if (::tcsetattr(fd.get(), TCSANOW, &settings) != 0) {
    error = "cannot set raw mode on " + path + ": " + std::strerror(errno);
    return UniqueFd();
  }
  return fd;
}

}  // namespace

std::optional<TerminalDevice> TerminalDevice::Open(const std::string& path, std::string& error) {
  UniqueFd fd = OpenRaw(path, error);
  if (!fd.valid()) return std::nullopt;
  return TerminalDevice(std::move(fd), path);
}

void TerminalDevice::Rearm() {
  // The old descriptor is closed before the reopen. If the open fails, the error is dropped and
  // fd_ stays at -1, which the loop treats as a device that is not there yet.
  fd_.Reset();
  std::string ignored;
  fd_ = OpenRaw(path_, ignored);
}

}  // namespace qmd
