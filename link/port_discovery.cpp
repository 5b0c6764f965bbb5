/*
 * Finds logger ports by first asking the USB records which port numbers belong to an ID text, then
 * opening each marked port at a fixed queue size and baud rate and closing it at once. ScanPorts
 * gathers marks, probe results and free ports in ascending port order. SingleLoggerPort reduces a
 * scan to one port number or a failure code. The FindDevicePort overloads chain scan and pick, and
 * one of them hands the probe list back.
 */
#include "link/port_discovery.h"

#include <utility>

namespace qmd {
namespace {

constexpr std::uint32_t kProbeQueueSize = 1024;
constexpr std::uint32_t kProbeBaudRate = 19200;

LoggerPortScan ScanPorts(const LinkServices& services, const std::string& idText,
                         const std::set<int>& skip) {
  LoggerPortScan scan;
  PortMarks marks{};
  scan.result = Usb_FindPorts(idText, marks);
  if (scan.result != 0) return scan;
  scan.details = Usb_PortDetails(idText);
  // Flag index 0 is port 1, so portNumber runs from 1 to 256; a 16-bit counter holds 256, where an
  // 8-bit one would wrap and loop forever.
  for (std::uint16_t portNumber = 1; portNumber <= marks.size(); ++portNumber) {
    if (marks[portNumber - 1] == 0) continue;
    scan.marked.push_back(portNumber);
    if (skip.contains(portNumber)) continue;
    SerialPort port;
    const int result = Comm_OpenDevice(services, portNumber, kProbeQueueSize, kProbeQueueSize,
                                       kProbeBaudRate, port);
    scan.probes.push_back({portNumber, result,
                      result == kCommAccessDenied ? Comm_LastAccessRefusal() : AccessRefusal::None});
    if (result != kCommOk) continue;
    Comm_Close(port);
    scan.free.push_back(portNumber);
  }
  return scan;
}

int PickPort(LoggerPortScan scan, std::vector<PortProbe>& probes) {
  probes = std::move(scan.probes);
  return SingleLoggerPort(scan);
}

}  // namespace

int SingleLoggerPort(const LoggerPortScan& scan) {
  if (scan.result != 0 || scan.free.empty()) return kNoLogger;
  if (scan.free.size() > 1) return kSeveralLoggers;
  return scan.free.front();
}

LoggerPortScan ScanLoggerPorts(const LinkServices& services, const std::set<int>& skip) {
  return ScanPorts(services, LoggerIdText(), skip);
}

// A marked port that opens belongs to a logger that is plugged in and free.
// All marks are probed even after a second hit, so each probe runs once per search.
int FindDevicePort(const LinkServices& services) {
  std::vector<PortProbe> probes;
  return FindDevicePort(services, probes);
}

int FindDevicePort(const LinkServices& services, const std::string& idText) {
  std::vector<PortProbe> probes;
  return PickPort(ScanPorts(services, idText, {}), probes);
}

int FindDevicePort(const LinkServices& services, std::vector<PortProbe>& probes) {
  return PickPort(ScanLoggerPorts(services), probes);
}

}  // namespace qmd
