/*
 * Each call goes to the wrapped device or port access first, then its arguments and result are
 * passed to the trace sink, and the inner result is returned unchanged.
 */
#include "trace/recording_device.h"

namespace qmd {

int RecordingDevice::Write(std::span<const std::uint8_t> data) {
  const int result = inner_.device()->Write(data);
  sink_.Write(data, result);
  return result;
}

int RecordingDevice::Read(std::span<std::uint8_t> buffer) {
  const int result = inner_.device()->Read(buffer);
  // A zero or negative result reports an empty span, while the requested buffer size is still
  // passed along.
  const std::size_t got = result > 0 ? static_cast<std::size_t>(result) : 0;
  sink_.Read(buffer.size(), buffer.first(got), result);
  return result;
}

bool RecordingDevice::Discard(int which) {
  const bool result = inner_.device()->Discard(which);
  sink_.Purge(which, result);
  return result;
}

int RecordingPortAccess::FindDevicePort() {
  const int result = inner_.FindDevicePort();
  sink_.Find(result);
  return result;
}

int RecordingPortAccess::OpenDevicePort(int portNumber, SerialPort& port) {
  const int result = inner_.OpenDevicePort(portNumber, port);
  sink_.Open(portNumber, deviceName_ ? deviceName_(portNumber) : std::string(), result);
  // Only a port left open is wrapped, keeping its services; a failed open leaves the port as the
  // inner access left it.
  if (port.IsOpen()) {
    LinkServices services = port.services();
    auto recorded = std::make_unique<RecordingDevice>(std::move(port), sink_);
    port = SerialPort(std::move(recorded), std::move(services));
  }
  return result;
}

}  // namespace qmd
