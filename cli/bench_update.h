#pragma once
// The service bench: `qmd318 update --all` updates every logger plugged in,
// all at once, and `--watch` goes on to update each logger plugged in later.
// Each update is the one-update path (UpdateOnPort) on its own thread, with
// its own state, port, UI services and log file; the firmware is loaded once
// and shared read-only.

#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "cli/interrupt_watch.h"
#include "cli/shared_awake.h"
#include "cli/update_report.h"
#include "cli/terminal_ui.h"
#include "link/clock.h"
#include "link/port_discovery.h"
#include "update/update_command.h"

namespace qmd::cli {

// How the bench finds and reaches its loggers.
class BenchPorts {
 public:
  virtual ~BenchPorts() = default;
  // The logger ports now; those in `skip` (in use here) are not probed.
  virtual LoggerPortScan Scan(const std::set<int>& skip) = 0;
  // Opens the logger's port for its update; `services` carry ClockOf(portNumber).
  virtual std::unique_ptr<PortAccess> Access(int portNumber, const LinkServices& services) = 0;
  // The clock of that logger's update: its pauses and its times.
  virtual Clock& ClockOf(int portNumber) = 0;
  virtual std::string DevicePath(int portNumber) = 0;
};

// The ports discovery finds, opened by number, on the system clock.
class DiscoveredBenchPorts final : public BenchPorts {
 public:
  LoggerPortScan Scan(const std::set<int>& skip) override;
  std::unique_ptr<PortAccess> Access(int portNumber, const LinkServices& services) override;
  Clock& ClockOf(int) override { return DefaultClock(); }
  std::string DevicePath(int portNumber) override;
};

struct BenchOptions {
  std::string programDir;
  bool assumeYes = false;
  bool watch = false;
  bool quiet = false;  // no progress lines; messages and the summary stay
  std::uint32_t pollMs = 1000;    // --watch: how often discovery looks for new loggers
  std::uint32_t refreshMs = 200;  // how often the progress lines are redrawn
  // Keeps the machine awake from the first erase question until the last port closes.
  AwakeRequest awake = SystemAwakeRequest();
  UpdateReport* report = nullptr;  // null: no --report
  // --trace DIR: each update recorded to DIR/trace-COM7.jsonl (-2, -3, ... as
  // its log); empty: none.
  std::string traceDir;
};

inline constexpr int kBenchCompleted = 0;
inline constexpr int kBenchFailed = 1;
inline constexpr int kBenchStopped = 130;

// Runs the bench to its end and prints the summary. Returns 0 when every
// update completed, 130 when the user stopped them, 1 otherwise (a failed
// update, no logger updated, an unusable control file).
int RunBench(const BenchOptions& options, BenchPorts& ports, TerminalStreams streams,
             InterruptWatch& watch);

}  // namespace qmd::cli
