#pragma once
// An existing terminal device served as the logger's end of the line, such as
// the serial port of a USB gadget (/dev/ttyGS0) whose host side is a real
// USB CDC-ACM port. Unplugging the gadget hangs the device up; it is then
// opened again, so a logger plugged in again answers again.

#include <optional>
#include <string>

#include "sim/sim_line.h"
#include "sim/unique_fd.h"

namespace qmd {

class TerminalDevice final : public SimLine {
 public:
  // Opened non-blocking and raw. On failure returns nothing and says why in `error`.
  static std::optional<TerminalDevice> Open(const std::string& path, std::string& error);

  int fd() const override { return fd_.get(); }
  // A device cannot unplug itself: it is let go, and the host hears nothing more.
  void HangUp() override { fd_.Reset(); }
  // A hung-up descriptor stays hung up; a fresh one sees the next connection.
  // Stays closed while the device cannot be opened.
  void Rearm() override;

 private:
  TerminalDevice(UniqueFd fd, std::string path) : fd_(std::move(fd)), path_(std::move(path)) {}

  UniqueFd fd_;
  std::string path_;
};

}  // namespace qmd
