#include <cstdio>
#include <string_view>

#include "cli/commands.h"
#include "link/port_discovery.h"
#include "link/serial_port.h"

namespace qmd::cli {
namespace {

constexpr const char* kPortsUsage =
    "usage: qmd318 ports [--help]\n"
    "\n"
    "Lists the serial ports recorded for the logger's USB ID, one a line:\n"
    "the COM number, the device path, and whether the port opens now\n"
    "(free, busy: held by another program, cannot be opened).\n"
    "\n"
    "Environment (Linux): QMD318_SYSFS (default /sys) and QMD318_DEVDIR\n"
    "(default /dev) name the device tree and the device folder to look in.\n"
    "\n"
    "exit status: 0 the listing was made (also when it is empty),\n"
    "             1 it could not be written, 2 usage error.\n";

constexpr std::uint32_t kProbeQueueSize = 1024;
constexpr std::uint32_t kProbeBaudRate = 19200;

const char* PortState(std::uint16_t portNumber) {
  SerialPort port;
  const int result = Comm_OpenDevice(LinkServices{}, portNumber, kProbeQueueSize,
                                     kProbeQueueSize, kProbeBaudRate, port);
  Comm_Close(port);
  if (result == kCommOk) return "free";
  if (result == kCommAccessDenied) return "busy: held by another program";
  return "cannot be opened";
}

}  // namespace

int RunPorts(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kPortsUsage, stdout);
      return 0;
    }
    std::fprintf(stderr, "qmd318 ports: unexpected argument '%s'\n\n%s", argv[i], kPortsUsage);
    return 2;
  }

  PortMarks marks{};
  const std::string idText = LoggerIdText();
  bool any = false;
  if (Usb_FindPorts(idText, marks) == 0) {
    for (std::uint16_t portNumber = 1; portNumber <= marks.size(); ++portNumber) {
      if (marks[portNumber - 1] == 0) continue;
      any = true;
      std::printf("COM%u\t%s\t%s\n", static_cast<unsigned>(portNumber),
                  PortDevicePath(portNumber).c_str(), PortState(portNumber));
    }
  }
  if (!any) std::printf("no port found for USB ID %s\n", idText.c_str());
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fputs("qmd318 ports: cannot write the listing\n", stderr);
    return 1;
  }
  return 0;
}

}  // namespace qmd::cli
