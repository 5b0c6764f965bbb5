#pragma once
// What a gang knows of its ports from one look to the next: where each
// logger's USB device is, which refused ports it has already told of, and,
// while it watches, which loggers are done or held by another program and so
// not to be taken again until they are unplugged or replaced.

#include <map>
#include <set>
#include <string>
#include <vector>

#include "link/port_discovery.h"

namespace qmd::gang {

// A port that did not open and has not been told of since it last opened or went.
struct NewRefusal {
  PortProbe probe;
  bool leftAlone = false;  // watching: the logger belongs to the program holding it
};

class PortWatch {
 public:
  explicit PortWatch(bool watch) : watch_(watch) {}

  // The ports the next look must not probe: those in use here, and those
  // done or held elsewhere. A trial open of a logger that is done would only
  // disturb it again and again.
  std::set<int> Skip(const std::set<int>& running) const;
  // Takes in a look; returns the refusals to tell.
  std::vector<NewRefusal> Look(const LoggerPortScan& scan);
  // Where the logger on `port` is, as of the last look; empty when not known.
  UsbPortDetails Where(int port) const;
  // An update on `port` ended: while watching, that logger is done.
  void Updated(int port, const std::string& deviceId);

 private:
  std::string DeviceIdOf(int port) const;

  bool watch_;
  // Where each marked port's device is, as of the last look.
  std::map<int, UsbPortDetails> devices_;
  // Watching: ports updated in this run, with the USB device that was there.
  std::map<int, std::string> updated_;
  // Watching: ports found busy (another program, another watch), with their
  // device: once the other lets go, that logger is still not ours to update.
  std::map<int, std::string> heldElsewhere_;
  // Refused ports already told, until they open or go.
  std::set<int> refusalsTold_;
};

}  // namespace qmd::gang
