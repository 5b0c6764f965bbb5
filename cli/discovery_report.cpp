/*
 * Scans for the logger and keeps what the scan saw, the USB details and probe results of the last
 * FindDevicePort. DetailsOf, RefusedPorts and HintForRefusedPorts read those afterwards, so they
 * answer only for the most recent scan. Opening a port announces it through notice_ when one is
 * set, then opens it with fixed queue sizes and baud rate.
 */
#include "cli/discovery_report.h"

#include "link/serial_port.h"
#include "cli/port_problem.h"
#include "cli/words.h"

namespace qmd::cli {
namespace {

constexpr std::uint32_t kQueueSize = 1024;
constexpr std::uint32_t kBaudRate = 19200;

}  // namespace

int ReportingPortAccess::FindDevicePort() {
  // With a location set, PortsNotAt keeps every other port out of the scan.
  LoggerPortScan scan = ScanLoggerPorts(services_, PortsNotAt(location_));
  details_ = std::move(scan.details);
  probes_ = std::move(scan.probes);
  lastResult_ = SingleLoggerPort(scan);
  return lastResult_;
}

// With a location: every port but the one there is left alone.
std::set<int> ReportingPortAccess::PortsNotAt(const std::string& location) const {
  std::set<int> others;
  if (location.empty()) return others;
  // All of ports 1 to 256 are excluded first, then each logger at the location is taken back out;
  // a location that matches none leaves all 256 excluded.
  for (int port = 1; port <= 256; ++port) others.insert(port);
  for (const UsbPortDetails& device : Usb_PortDetails(LoggerIdText())) {
    if (device.location == location) others.erase(device.portNumber);
  }
  return others;
}

UsbPortDetails ReportingPortAccess::DetailsOf(int portNumber) const {
  for (const UsbPortDetails& device : details_) {
    if (device.portNumber == portNumber) return device;
  }
  // An unknown port number gives empty details, so OpenDevicePort shows the message without a
  // location.
  return {};
}

int ReportingPortAccess::OpenDevicePort(int portNumber, SerialPort& port) {
  const auto number = static_cast<std::uint16_t>(portNumber);
  if (notice_) {
    const std::string location = DetailsOf(portNumber).location;
    const std::string port = PortLabel(portNumber);
    notice_(location.empty() ? Say(Word::LoggerOnPort, {port, PortDevicePath(number)})
                             : Say(Word::LoggerOnPortAt, {port, PortDevicePath(number), location}));
  }
  return Comm_OpenDevice(services_, number, kQueueSize, kQueueSize, kBaudRate, port);
}

std::vector<PortProbe> ReportingPortAccess::RefusedPorts() const {
  std::vector<PortProbe> refused;
  for (const PortProbe& probe : probes_) {
    if (probe.result == kCommAccessDenied) refused.push_back(probe);
  }
  return refused;
}

std::string ReportingPortAccess::HintForRefusedPorts() const {
  // Hints come only when the last scan found no logger; refused ports next to a logger that was
  // found give none.
  if (lastResult_ != kNoLogger) return {};
  std::string hint;
  for (const PortProbe& probe : RefusedPorts()) {
    hint += PortProblemHint(probe.portNumber, PortDevicePath(probe.portNumber), probe.refusal);
  }
  return hint;
}

}  // namespace qmd::cli
