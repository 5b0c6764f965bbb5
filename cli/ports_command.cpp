#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "cli/commands.h"
#include "cli/port_problem.h"
#include "cli/resource_library.h"
#include "cli/update_folder.h"
#include "cli/words.h"
#include "link/port_discovery.h"
#include "link/serial_port.h"

namespace qmd::cli {
namespace {

constexpr const char* kPortsUsage =
    "usage: qmd318 ports [--help]\n"
    "\n"
    "Lists the serial ports recorded for the logger's USB ID, one a line:\n"
    "the COM number, the device path, and whether the port opens now\n"
    "(free; busy: held by another program, named where the system shows it;\n"
    "permission denied; cannot be opened), then, where the system tells them,\n"
    "the USB location (usb:1-1.3.2, as 'qmd318 update --port' takes it) and\n"
    "the serial number; then what to do about a port that is busy or may not\n"
    "be opened. The last line names the resource library whose texts an update\n"
    "from here would show, and why it is that one.\n"
    "\n"
    "Environment (Linux): QMD318_SYSFS (default /sys) and QMD318_DEVDIR\n"
    "(default /dev) name the device tree and the device folder to look in.\n"
    "\n"
    "exit status: 0 the listing was made (also when it is empty),\n"
    "             1 it could not be written, 2 usage error.\n";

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

  // The library the update from here would take: its texts are the update's.
  const LibraryChoice library = UseResourceLibrary(UpdateFolderHere());

  const std::string idText = LoggerIdText();
  const LoggerPortScan scan = ScanLoggerPorts(LinkServices{});
  const std::vector<PortProbe>& probes = scan.probes;
  std::string hints;
  for (const PortProbe& probe : probes) {
    const std::string path = PortDevicePath(probe.portNumber);
    std::string where;
    for (const UsbPortDetails& device : scan.details) {
      if (device.portNumber != probe.portNumber) continue;
      if (!device.location.empty()) where += "\tusb:" + device.location;
      if (!device.serial.empty()) where += "\tserial:" + device.serial;
    }
    std::printf("COM%u\t%s\t%s%s\n", static_cast<unsigned>(probe.portNumber), path.c_str(),
                PortStateText(probe.result, probe.refusal, path).c_str(), where.c_str());
    if (probe.result == kCommAccessDenied) {
      hints += "\n" + PortProblemHint(probe.portNumber, path, probe.refusal);
    }
  }
  const bool any = !probes.empty();
  std::fputs(hints.c_str(), stdout);
  if (!any) std::printf("%s\n", Say(Word::NoPortFound, {idText}).c_str());
  std::fputs(ResourceLibraryLine(library).c_str(), stdout);
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "%s\n", std::string(Say(Word::ListingNotWritten)).c_str());
    return 1;
  }
  return 0;
}

}  // namespace qmd::cli
