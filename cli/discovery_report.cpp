#include "cli/discovery_report.h"

#include "cli/port_problem.h"

namespace qmd::cli {
namespace {

constexpr std::uint32_t kQueueSize = 1024;
constexpr std::uint32_t kBaudRate = 19200;
constexpr int kNoLogger = -1;

}  // namespace

int ReportingPortAccess::FindDevicePort() {
  lastResult_ = qmd::FindDevicePort(services_, probes_);
  return lastResult_;
}

int ReportingPortAccess::OpenDevicePort(int portNumber, SerialPort& port) {
  const auto number = static_cast<std::uint16_t>(portNumber);
  if (notice_) {
    notice_("QMD-318 on COM" + std::to_string(portNumber) + " (" + PortDevicePath(number) + ")");
  }
  return Comm_OpenDevice(services_, number, kQueueSize, kQueueSize, kBaudRate, port);
}

std::string ReportingPortAccess::HintForRefusedPorts() const {
  if (lastResult_ != kNoLogger) return {};
  std::string hint;
  for (const PortProbe& probe : probes_) {
    if (probe.result != kCommAccessDenied) continue;
    hint += PortProblemHint(probe.portNumber, PortDevicePath(probe.portNumber), probe.refusal);
  }
  return hint;
}

}  // namespace qmd::cli
