#pragma once
// A gang: every logger plugged in updated at once, and with `watch` each
// logger plugged in later too. Each update is the one-update path
// (UpdateOnPort) on its own thread, with its own state, port, UI services and
// log file; the firmware is loaded once and shared read-only. No toolkit and
// no terminal: a front end watches through a GangObserver, answers through
// GangQuestions and says when to end through a StopPolicy.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>


#include "gang/gang_observer.h"
#include "gang/gang_ports.h"
#include "gang/gang_questions.h"
#include "gang/shared_awake.h"
#include "gang/stop_policy.h"
#include "update/package_gate.h"

namespace qmd::gang {

struct GangOptions {
  std::string programDir;
  bool watch = false;
  std::uint32_t pollMs = 1000;    // watch: how often discovery looks for new loggers
  std::uint32_t refreshMs = 200;  // how often the observer's Tick comes
  // Keeps the machine awake from the first erase question until the last port
  // closes; null: the machine is not kept awake.
  AwakeRequest awake;
  // Each update recorded to traceDir/trace-COM7.jsonl, or the first free of
  // -2, -3, ... when another update (of this run or another) has it; empty: none.
  std::string traceDir;
  // Files of the run that no log or trace may write over (the report).
  std::vector<std::string> otherOutputs;
  // When another run on this machine completed the logger at `where` while
  // it stayed plugged in: the time it did; then this run leaves it. Empty:
  // nothing is known of other runs.
  std::function<std::optional<std::string>(const UsbPortDetails& where)> doneElsewhere;
  // The keys the package is checked with; none: every package as ever.
  PackageTrust trust;
};

enum class GangResult {
  Completed,  // every update completed (and at least one ran)
  Failed,     // an update failed, none ran, or the control file is unusable
  Stopped,    // the user stopped, at a question or while the updates ran
};

// Runs the gang to its end: returns once every update it started has ended.
GangResult RunGang(const GangOptions& options, GangPorts& ports, GangObserver& observer,
                   GangQuestions& questions, StopPolicy& stop);

}  // namespace qmd::gang
