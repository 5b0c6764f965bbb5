#pragma once
// Lets a requested stop end an update at its next port write: the write
// fails, and the sequence takes its ordinary failure path from there.

#include <functional>
#include <memory>

#include "link/serial_port.h"
#include "update/update_command.h"

namespace qmd::cli {

using StopCheck = std::function<bool()>;

// Owns the opened port and fails every write once a stop is requested.
class StopOnRequestDevice final : public PortDevice {
 public:
  StopOnRequestDevice(SerialPort inner, StopCheck stopRequested)
      : inner_(std::move(inner)), stopRequested_(std::move(stopRequested)) {}

  int Write(std::span<const std::uint8_t> data) override;
  int Read(std::span<std::uint8_t> buffer) override;
  bool Discard(int which) override;
  int OutputQueued() override;

 private:
  SerialPort inner_;
  StopCheck stopRequested_;
};

// Wraps every port it opens in StopOnRequestDevice; `onOpen` runs once the
// port is held (the update has begun).
class StoppablePortAccess final : public PortAccess {
 public:
  StoppablePortAccess(PortAccess& inner, StopCheck stopRequested, std::function<void()> onOpen)
      : inner_(inner), stopRequested_(std::move(stopRequested)), onOpen_(std::move(onOpen)) {}

  int FindDevicePort() override { return inner_.FindDevicePort(); }
  int OpenDevicePort(int portNumber, SerialPort& port) override;

 private:
  PortAccess& inner_;
  StopCheck stopRequested_;
  std::function<void()> onOpen_;
};

}  // namespace qmd::cli
