/*
 * Keeps port memory between scans. Look refreshes device locations, forgets done or busy loggers
 * whose port vanished or changed device, and returns only refusals not told before. Skip then
 * joins running, done and busy ports into the next scan's exclusions.
 */
#include "gang/port_watch.h"

#include <algorithm>

#include "link/serial_port.h"

namespace qmd::gang {

std::set<int> PortWatch::Skip(const std::set<int>& running) const {
  std::set<int> skip = running;
  for (const auto& [port, device] : updated_) skip.insert(port);
  for (const auto& [port, device] : heldElsewhere_) skip.insert(port);
  return skip;
}

std::vector<NewRefusal> PortWatch::Look(const LoggerPortScan& scan) {
  // Refreshed first, because the replaced check below reads device ids from it.
  devices_.clear();
  for (const UsbPortDetails& device : scan.details) devices_[device.portNumber] = device;
  // Gone, or another device in its place (plugged in again): a new logger at the next look.
  const auto replaced = [this, &scan](const auto& entry) {
    const auto& [port, device] = entry;
    if (std::find(scan.marked.begin(), scan.marked.end(), port) == scan.marked.end()) return true;
    const std::string now = DeviceIdOf(port);
    // An unknown id on either side is not taken as a change, so the entry stays.
    return !device.empty() && !now.empty() && now != device;
  };
  std::erase_if(updated_, replaced);
  std::erase_if(heldElsewhere_, replaced);

  std::vector<NewRefusal> toTell;
  std::set<int> refused;
  for (const PortProbe& probe : scan.probes) {
    if (probe.result != kCommAccessDenied) continue;
    refused.insert(probe.portNumber);
    const std::string device = DeviceIdOf(probe.portNumber);
    // Only busy refusals with a known device are remembered as held, and only while watching.
    const bool leftAlone = watch_ && probe.refusal == AccessRefusal::Busy && !device.empty();
    if (leftAlone) heldElsewhere_[probe.portNumber] = device;
    if (!refusalsTold_.contains(probe.portNumber)) toTell.push_back({probe, leftAlone});
  }
  // Replaced rather than merged, so a port that opened or vanished is told again at its next
  // refusal.
  refusalsTold_ = std::move(refused);
  return toTell;
}

UsbPortDetails PortWatch::Where(int port) const {
  const auto found = devices_.find(port);
  return found == devices_.end() ? UsbPortDetails{} : found->second;
}

void PortWatch::Updated(int port, const std::string& deviceId) {
  if (watch_) updated_[port] = deviceId;
}

std::string PortWatch::DeviceIdOf(int port) const { return Where(port).deviceId; }

}  // namespace qmd::gang
