/*
 * Runs `qmd318 ports`. It reads the flags, makes the update folder's resource library active so
 * the listing uses the update's texts, and scans for the logger's ports. For each probe it builds
 * a JSON entry and, without --json, a tab-separated line. Hints for refused ports collect in one
 * string and print after the listing; with --json they go to standard error, so standard output
 * holds only the JSON object. Once the arguments parse, the status is 1 if standard output fails
 * to flush or shows an error, and 0 otherwise.
 */
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "base/printable_text.h"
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
    "usage: qmd318 ports [--json] [--help]\n"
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
    "With --json, standard output holds one JSON object for scripts, the same\n"
    "in every language: {\"ports\": [{\"port\": \"COM7\", \"number\": 7,\n"
    "\"device\": ..., \"state\": ..., \"holder\", \"location\", \"serial\"}]}, the\n"
    "state one of free, busy, permission_denied, cannot_open (holder, location\n"
    "and serial only where known); the hints and the library line go to\n"
    "standard error.\n"
    "\n"
    "Environment (Linux): QMD318_SYSFS (default /sys) and QMD318_DEVDIR\n"
    "(default /dev) name the device tree and the device folder to look in.\n"
    "\n"
    "exit status: 0 the listing was made (also when it is empty),\n"
    "             1 it could not be written, 2 usage error.\n";

// The state as a script reads it: the same words in every language.
const char* StateWord(const PortProbe& probe) {
  // The same split as PortStateText: a denied open reads as busy unless the refusal says
  // permission denied, so an unknown refusal also reads as busy.
  if (probe.result == kCommOk) return "free";
  if (probe.result != kCommAccessDenied) return "cannot_open";
  return probe.refusal == AccessRefusal::PermissionDenied ? "permission_denied" : "busy";
}

}  // namespace

int RunPorts(int argc, char** argv) {
  bool json = false;
  // Arguments are read in order, so --help or -h before an unknown argument prints the usage with
  // status 0, while an unknown argument that comes first gives status 2.
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kPortsUsage, stdout);
      return 0;
    }
    if (arg == "--json") {
      json = true;
      continue;
    }
    std::fprintf(stderr, "qmd318 ports: unexpected argument '%s'\n\n%s",
                 PrintableText(arg).c_str(), kPortsUsage);
    return 2;
  }
  // For a script, standard output holds the listing alone; the words for people go aside.
  std::FILE* const notices = json ? stderr : stdout;
  nlohmann::json listing = {{"ports", nlohmann::json::array()}};

  // The library the update from here would take: its texts are the update's.
  const LibraryChoice library = UseResourceLibrary(UpdateFolderHere());

  const std::string idText = LoggerIdText();
  const LoggerPortScan scan = ScanLoggerPorts(LinkServices{});
  const std::vector<PortProbe>& probes = scan.probes;
  std::string hints;
  for (const PortProbe& probe : probes) {
    const std::string path = PortDevicePath(probe.portNumber);
    std::string where;
    nlohmann::json entry = {{"port", PortLabel(probe.portNumber)},
                            {"number", probe.portNumber},
                            {"device", PrintableText(path)},
                            {"state", StateWord(probe)}};
    // The holder is looked up only where the state word is busy, so the holder field never sits
    // beside permission_denied or cannot_open.
    if (probe.result == kCommAccessDenied && probe.refusal != AccessRefusal::PermissionDenied) {
      if (const std::string holder = PortHolder(path); !holder.empty()) {
        entry["holder"] = PrintableText(holder);
      }
    }
    // Details are matched to the probe by port number; if several share a number, each adds its
    // fields to the text line, while the JSON keeps the last non-empty value.
    for (const UsbPortDetails& device : scan.details) {
      if (device.portNumber != probe.portNumber) continue;
      if (!device.location.empty()) entry["location"] = PrintableText(device.location);
      if (!device.serial.empty()) entry["serial"] = PrintableText(device.serial);
      // A folder's name under sysfs and the device's own words: one field each.
      if (!device.location.empty()) where += "\tusb:" + PrintableText(device.location);
      if (!device.serial.empty()) where += "\tserial:" + PrintableText(device.serial);
    }
    listing["ports"].push_back(std::move(entry));
    if (!json) {
      // Columns are COM number, device path and state text, then any usb: and serial: fields,
      // which already carry their leading tab.
      std::printf("COM%u\t%s\t%s%s\n", static_cast<unsigned>(probe.portNumber), path.c_str(),
                  PortStateText(probe.result, probe.refusal, path).c_str(), where.c_str());
    }
    // Each hint is set off by a blank line; a hint that comes back empty still adds its newline.
    if (probe.result == kCommAccessDenied) {
      hints += "\n" + PortProblemHint(probe.portNumber, path, probe.refusal);
    }
  }
  const bool any = !probes.empty();
  if (json) std::printf("%s\n", listing.dump(2).c_str());
  std::fputs(hints.c_str(), notices);
  // An empty scan is not an error: the notice names the USB ID searched for, and the status stays
  // 0.
  if (!any) std::fprintf(notices, "%s\n", Say(Word::NoPortFound, {idText}).c_str());
  std::fputs(PrintableLines(ResourceLibraryLine(library)).c_str(), notices);
  // Only standard output is checked, so with --json a failure writing the notices to standard
  // error leaves the status at 0.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "%s\n", std::string(Say(Word::ListingNotWritten)).c_str());
    return 1;
  }
  return 0;
}

}  // namespace qmd::cli
