/*
 * StoppablePortAccess opens through the inner access and, once the port is open, moves it into a
 * StopOnRequestDevice. The device checks for a stop before each write that does not follow a break
 * byte.
 */
#include "update/stoppable_port.h"

#include "device/frame.h"

namespace qmd {

int StopOnRequestDevice::Write(std::span<const std::uint8_t> data) {
  // afterBreak_ is cleared first, so only the one write right after a lone break byte that was
  // sent skips the stop check.
  const bool continuesExchange = afterBreak_;
  afterBreak_ = false;
  // Once set, stopped_ stays set, and every later write returns -1 without calling the check
  // again.
  if (!stopped_ && !continuesExchange && stopRequested_ && stopRequested_()) stopped_ = true;
  if (stopped_) return -1;
  const int written = inner_.device()->Write(data);
  afterBreak_ = written == 1 && data.size() == 1 && data[0] == kBreakByte;
  return written;
}

int StopOnRequestDevice::Read(std::span<std::uint8_t> buffer) {
  return inner_.device()->Read(buffer);
}

bool StopOnRequestDevice::Discard(int which) { return inner_.device()->Discard(which); }

int StopOnRequestDevice::OutputQueued() { return inner_.device()->OutputQueued(); }

int StoppablePortAccess::OpenDevicePort(int portNumber, SerialPort& port) {
  if (onOpen_) onOpen_();
  const int result = inner_.OpenDevicePort(portNumber, port);
  if (port.IsOpen()) {
    // The services are taken before port is moved from, then given to the SerialPort that wraps
    // the guarded device.
    LinkServices services = port.services();
    auto guarded = std::make_unique<StopOnRequestDevice>(std::move(port), stopRequested_);
    port = SerialPort(std::move(guarded), std::move(services));
  }
  return result;
}

}  // namespace qmd
