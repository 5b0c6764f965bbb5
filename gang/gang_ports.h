#pragma once
// How a gang finds and reaches its loggers.

#include <memory>
#include <set>
#include <string>

#include "link/clock.h"
#include "link/port_discovery.h"
#include "update/update_command.h"

namespace qmd::gang {

class GangPorts {
 public:
  virtual ~GangPorts() = default;
  // The logger ports now; those in `skip` (in use here) are not probed.
  virtual LoggerPortScan Scan(const std::set<int>& skip) = 0;
  // Opens the logger's port for its update; `services` carry ClockOf(portNumber).
  virtual std::unique_ptr<PortAccess> Access(int portNumber, const LinkServices& services) = 0;
  // The clock of that logger's update: its pauses and its times.
  virtual Clock& ClockOf(int portNumber) = 0;
  virtual std::string DevicePath(int portNumber) = 0;
};

// The ports discovery finds, opened by number, on the system clock.
class DiscoveredGangPorts final : public GangPorts {
 public:
  LoggerPortScan Scan(const std::set<int>& skip) override;
  std::unique_ptr<PortAccess> Access(int portNumber, const LinkServices& services) override;
  Clock& ClockOf(int) override { return DefaultClock(); }
  std::string DevicePath(int portNumber) override;
};

}  // namespace qmd::gang
