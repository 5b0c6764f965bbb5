#pragma once
// What a gang tells its front end as it goes. Every call may come from any of
// the updates' threads, or from the thread that runs the gang: an observer
// guards its own state. Each does nothing by default.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gang/logger_row.h"
#include "link/port_discovery.h"
#include "link/wall_time.h"
#include "update/package_gate.h"
#include "update/update_command.h"

namespace qmd::gang {

// A logger whose update starts. Rows are numbered 0, 1, ... across the whole
// run, in the order the updates start.
struct StartedUpdate {
  int row = 0;
  int portNumber = 0;
  std::string device;
  UsbPortDetails where;
  std::string logPath;  // empty: no log
};

// An update that has ended, with everything its record needs.
struct EndedUpdate {
  const StartedUpdate& logger;
  const UpdateOutcome& outcome;
  const UpdaterState& state;
  const ControlSettings& settings;
  WallTime start;
  WallTime end;
  std::uint64_t elapsedMs = 0;  // on the logger's clock
  std::optional<std::uint32_t> firmwareCrc;  // of the sent window; none when no firmware loaded
  std::vector<std::uint8_t> identity;        // the identification's data bytes; empty: no answer
  bool traceIncomplete = false;              // a trace was started and could not be finished
  std::string tracePath;                     // empty: not recorded
};

class GangObserver {
 public:
  virtual ~GangObserver() = default;

  // The control file cannot be read: nothing starts.
  virtual void ControlFileFaulty() {}
  // The package's signature, once for the run; refused: no logger is touched,
  // and `refusal` is its box in the texts' language.
  virtual void PackageChecked(const PackageVerdict& /*verdict*/, const std::string& /*refusal*/) {}
  // No logger at the start of a run that does not watch: nothing starts.
  virtual void NoLoggerConnected() {}
  // A watch began: each logger plugged in from now on is updated.
  virtual void WatchStarted() {}
  // A logger's port (`device`, in the USB socket `where`) that does not
  // open; told once until it opens or goes. `leftAlone`: the watch leaves
  // that logger to the program holding it.
  virtual void PortRefused(const PortProbe& /*probe*/, const std::string& /*device*/,
                           const UsbPortDetails& /*where*/, bool /*leftAlone*/) {}
  // A logger another run completed at `when` while it stayed plugged in: left alone.
  virtual void DoneElsewhere(int /*portNumber*/, const std::string& /*when*/) {}
  // The machine cannot be kept awake during the updates; told once.
  virtual void AwakeRefused(const std::string& /*whyNot*/) {}
  // Loggers found together, whose updates start now and share the erase question.
  virtual void GroupStarting(const std::vector<StartedUpdate>& /*loggers*/) {}
  // The update's trace could not be started; the update goes on.
  virtual void TraceNotStarted(int /*row*/, int /*portNumber*/, const std::string& /*error*/) {}
  virtual void PhaseChanged(int /*row*/, LoggerPhase /*phase*/) {}
  // While blocks are written: the counters and the time the rest will take.
  virtual void BlocksWritten(int /*row*/, int /*blocksDone*/, int /*blocksTotal*/,
                             std::optional<std::uint64_t> /*msLeft*/) {}
  // A box the update shows and nobody answers: an error or a warning.
  virtual void BoxShown(int /*row*/, int /*portNumber*/, std::string_view /*text*/) {}
  virtual void UpdateEnded(const EndedUpdate& /*update*/) {}
  // The first request to end only warned; `watching`: no new logger is taken.
  virtual void EndWarned(bool /*watching*/) {}
  // The running updates are being stopped.
  virtual void Stopping() {}
  // Now and then on the gang's own thread (every GangOptions::refreshMs): a
  // moment to redraw.
  virtual void Tick() {}
};

}  // namespace qmd::gang
