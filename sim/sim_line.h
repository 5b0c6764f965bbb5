#pragma once
// The simulator's end of the line to the host: the master of its own
// pseudo-terminal, or a terminal device that another part of the system
// connects to the host (a USB gadget's serial port).

namespace qmd {

class SimLine {
 public:
  virtual ~SimLine() = default;

  // -1 while the line is not open.
  virtual int fd() const = 0;
  // Hangs up on the host, as a pulled cable would.
  virtual void HangUp() = 0;
  // The host's side has gone (no host holds the terminal, or the device hung
  // up): get ready for the next host.
  virtual void Rearm() = 0;

 protected:
  SimLine() = default;
  SimLine(const SimLine&) = default;
  SimLine& operator=(const SimLine&) = default;
  SimLine(SimLine&&) = default;
  SimLine& operator=(SimLine&&) = default;
};

}  // namespace qmd
