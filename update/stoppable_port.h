#pragma once
// Lets a stop asked for by the user end an update at its next exchange with
// the logger: the write that would begin it fails, and the sequence takes its
// ordinary failure path from there (box, port closed, log written). The frame
// that follows a break byte belongs to the break's exchange and is always
// sent, so a stop never leaves the logger between a break and its block.

#include <functional>
#include <memory>

#include "link/serial_port.h"
#include "update/update_command.h"

namespace qmd {

// Owns the opened port and fails every write from the first exchange that
// begins after a stop was requested.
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
  bool afterBreak_ = false;
  bool stopped_ = false;
};

// Wraps every port it opens in StopOnRequestDevice; `onOpen` runs just before
// the port is opened (the update has begun).
class StoppablePortAccess final : public PortAccess {
 public:
  StoppablePortAccess(PortAccess& inner, StopCheck stopRequested, std::function<void()> onOpen = {})
      : inner_(inner), stopRequested_(std::move(stopRequested)), onOpen_(std::move(onOpen)) {}

  int FindDevicePort() override { return inner_.FindDevicePort(); }
  int OpenDevicePort(int portNumber, SerialPort& port) override;
  std::vector<PortProbe> RefusedPorts() const override { return inner_.RefusedPorts(); }

 private:
  PortAccess& inner_;
  StopCheck stopRequested_;
  std::function<void()> onOpen_;
};

}  // namespace qmd
