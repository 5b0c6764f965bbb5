/*
 * Two PortAccess implementations, each made by its own factory function. The first finds the
 * logger's port through FindDevicePort and opens it by number; it keeps the probes so that
 * RefusedPorts can list the ports that were refused. The second is bound to one device path and
 * skips discovery. Both open with the same queue sizes and baud rate.
 */
#include "link/port_discovery.h"
#include "update/update_command.h"

namespace qmd {
namespace {

constexpr std::uint32_t kQueueSize = 1024;
constexpr std::uint32_t kBaudRate = 19200;

class DiscoveredPortAccess final : public PortAccess {
 public:
  explicit DiscoveredPortAccess(LinkServices services) : services_(std::move(services)) {}

  // probes_ is handed to the discovery call, and RefusedPorts later reads whatever it holds.
  int FindDevicePort() override { return qmd::FindDevicePort(services_, probes_); }

  int OpenDevicePort(int portNumber, SerialPort& port) override {
    return Comm_OpenDevice(services_, static_cast<std::uint16_t>(portNumber), kQueueSize,
                           kQueueSize, kBaudRate, port);
  }

  // Keeps only the probes that gave kCommAccessDenied, in their stored order; the result is empty
  // before any discovery.
  std::vector<PortProbe> RefusedPorts() const override {
    std::vector<PortProbe> refused;
    for (const PortProbe& probe : probes_) {
      if (probe.result == kCommAccessDenied) refused.push_back(probe);
    }
    return refused;
  }

 private:
  LinkServices services_;
  std::vector<PortProbe> probes_;
};

class FixedPortAccess final : public PortAccess {
 public:
  FixedPortAccess(LinkServices services, std::string path)
      : services_(std::move(services)), path_(std::move(path)) {}

  int FindDevicePort() override {
    // A path has no port number, so 1 only signals that a logger is present; OpenDevicePort
    // ignores the number it is given.
    return PortPathExists(path_) ? 1 : kNoLogger;
  }

  int OpenDevicePort(int, SerialPort& port) override {
    return Comm_OpenDevicePath(services_, path_, kQueueSize, kQueueSize, kBaudRate, port);
  }

 private:
  LinkServices services_;
  std::string path_;
};

}  // namespace

std::unique_ptr<PortAccess> MakeDiscoveredPortAccess(LinkServices services) {
  return std::make_unique<DiscoveredPortAccess>(std::move(services));
}

std::unique_ptr<PortAccess> MakeFixedPortAccess(LinkServices services, std::string path) {
  return std::make_unique<FixedPortAccess>(std::move(services), std::move(path));
}

}  // namespace qmd
