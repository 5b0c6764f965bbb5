#include "link/port_discovery.h"

namespace qmd {
namespace {

constexpr std::uint32_t kProbeQueueSize = 1024;
constexpr std::uint32_t kProbeBaudRate = 19200;

}  // namespace

// A marked port that opens belongs to a logger that is plugged in and free.
// All marks are probed even after a second hit, so each probe runs once per search.
int FindDevicePort(const LinkServices& services) {
  std::vector<PortProbe> probes;
  return FindDevicePort(services, probes);
}

int FindDevicePort(const LinkServices& services, std::vector<PortProbe>& probes) {
  probes.clear();
  PortMarks marks{};
  if (Usb_FindPorts(LoggerIdText(), marks) != 0) return -1;

  int found = 0;
  int foundPort = 0;
  for (std::uint16_t portNumber = 1; portNumber <= marks.size(); ++portNumber) {
    if (marks[portNumber - 1] == 0) continue;
    SerialPort port;
    const int result = Comm_OpenDevice(services, portNumber, kProbeQueueSize, kProbeQueueSize,
                                       kProbeBaudRate, port);
    probes.push_back({portNumber, result,
                      result == kCommAccessDenied ? Comm_LastAccessRefusal() : AccessRefusal::None});
    if (result != kCommOk) continue;
    Comm_Close(port);
    ++found;
    foundPort = portNumber;
  }
  if (found == 0) return -1;
  if (found > 1) return -2;
  return foundPort;
}

}  // namespace qmd
