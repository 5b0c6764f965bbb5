/*
 * Wraps an opened port so that, once a stop is requested, its next write returns -1; reads,
 * discards and queue queries pass straight through. StoppablePortAccess runs onOpen_ before
 * opening, then moves an opened port into the wrapper.
 */
#include "cli/stoppable_port.h"

namespace qmd::cli {

int StopOnRequestDevice::Write(std::span<const std::uint8_t> data) {
  if (stopRequested_ && stopRequested_()) return -1;
  return inner_.device()->Write(data);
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
    // The services are copied out first, because the port is moved into the wrapper and then
    // rebuilt with them.
    LinkServices services = port.services();
    auto guarded = std::make_unique<StopOnRequestDevice>(std::move(port), stopRequested_);
    port = SerialPort(std::move(guarded), std::move(services));
  }
  return result;
}

}  // namespace qmd::cli
