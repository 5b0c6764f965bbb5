#pragma once
// The service bench on a terminal: `qmd318 update --all` updates every logger
// plugged in, all at once, and `--watch` goes on to update each logger
// plugged in later. The gang (gang/) does the updates; this shows them,
// asks its questions at the terminal and stops it on Ctrl-C.

#include <cstdint>
#include <string>

#include "cli/interrupt_watch.h"
#include "cli/terminal_ui.h"
#include "history/update_history.h"
#include "cli/update_report.h"
#include "gang/gang_ports.h"
#include "gang/shared_awake.h"
#include "update/package_gate.h"

namespace qmd::cli {

// The login manager's inhibitor lock, as the single update takes it.
gang::AwakeRequest SystemAwakeRequest();

struct BenchOptions {
  std::string programDir;
  bool assumeYes = false;
  bool watch = false;
  bool quiet = false;  // no progress lines; messages and the summary stay
  std::uint32_t pollMs = 1000;    // --watch: how often discovery looks for new loggers
  std::uint32_t refreshMs = 200;  // how often the progress lines are redrawn
  // Keeps the machine awake from the first erase question until the last port closes.
  gang::AwakeRequest awake = SystemAwakeRequest();
  UpdateReport* report = nullptr;  // null: no --report
  RunFacts run = ThisRun(std::nullopt);  // the records' run; the report's when there is one
  UpdateHistory* history = nullptr;  // null: none kept
  // --trace DIR: each update recorded to DIR/trace-COM7.jsonl, or the first
  // free of -2, -3, ...: no trace is written over; empty: none.
  std::string traceDir;
  // The keys the package is checked with; none: every package as ever.
  PackageTrust trust;
};

inline constexpr int kBenchCompleted = 0;
inline constexpr int kBenchFailed = 1;
inline constexpr int kBenchStopped = 130;

// Runs the bench to its end and prints the summary. Returns 0 when every
// update completed, 130 when the user stopped them, 1 otherwise (a failed
// update, no logger updated, an unusable control file).
int RunBench(const BenchOptions& options, gang::GangPorts& ports, TerminalStreams streams,
             InterruptWatch& watch);

}  // namespace qmd::cli
