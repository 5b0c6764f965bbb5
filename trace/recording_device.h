#pragma once
// Recording at the transport's seam: a PortDevice that passes every call to
// the port it wraps and tells a TraceSink what went in and came out, and a
// PortAccess that wraps every port it opens that way.

#include <functional>
#include <string>

#include "link/serial_port.h"
#include "trace/trace_sink.h"
#include "update/update_command.h"

namespace qmd {

// Owns the wrapped port; the sink must outlive it. Its end is the close.
class RecordingDevice final : public PortDevice {
 public:
  RecordingDevice(SerialPort inner, TraceSink& sink) : inner_(std::move(inner)), sink_(sink) {}
  RecordingDevice(const RecordingDevice&) = delete;
  RecordingDevice& operator=(const RecordingDevice&) = delete;
  ~RecordingDevice() override { sink_.Close(); }

  int Write(std::span<const std::uint8_t> data) override;
  int Read(std::span<std::uint8_t> buffer) override;
  bool Discard(int which) override;
  int OutputQueued() override { return inner_.device()->OutputQueued(); }

 private:
  SerialPort inner_;
  TraceSink& sink_;
};

// Names the device behind a port number, for the open record.
using DeviceNamer = std::function<std::string(int portNumber)>;

// The sink must outlive every port opened through it.
class RecordingPortAccess final : public PortAccess {
 public:
  RecordingPortAccess(PortAccess& inner, TraceSink& sink, DeviceNamer deviceName)
      : inner_(inner), sink_(sink), deviceName_(std::move(deviceName)) {}

  int FindDevicePort() override;
  int OpenDevicePort(int portNumber, SerialPort& port) override;
  std::vector<PortProbe> RefusedPorts() const override { return inner_.RefusedPorts(); }

 private:
  PortAccess& inner_;
  TraceSink& sink_;
  DeviceNamer deviceName_;
};

}  // namespace qmd
