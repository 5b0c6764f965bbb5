#pragma once
// Ctrl-C, SIGTERM and SIGHUP around an update. Before the port is opened
// nothing has reached the logger, so they end the program at once. Once it
// is held, stopping mid-write would leave the logger without working
// firmware: the first Ctrl-C only warns; a second one, SIGTERM or SIGHUP asks
// the update to stop at its next exchange, where the sequence fails through
// its normal path (port closed, log written). The signals themselves (on
// Windows the console's Ctrl-C, Ctrl-Break and close) are caught in
// interrupt_signals_*.cpp.

#include <atomic>

#include "gang/stop_policy.h"

namespace qmd::cli {

// The exit status of a program ended by one of these signals.
inline constexpr int kExitStopped = 130;

// A reader that went away (`qmd318 update | head`) must not end an update:
// writes to it just fail.
void IgnoreBrokenPipe();

class InterruptWatch final : public gang::StopPolicy {
 public:
  InterruptWatch() = default;
  InterruptWatch(const InterruptWatch&) = delete;
  InterruptWatch& operator=(const InterruptWatch&) = delete;
  // Puts the handlers back that were there before the first of the calls below.
  ~InterruptWatch() override;

  // Until Arm: SIGINT, SIGTERM and SIGHUP end the program with kExitStopped.
  void ExitOnStopSignals();
  // From here on the signals are only counted.
  void Arm() override;
  bool armed() const { return armed_; }

  int Interrupts() const;
  bool StopRequested() const override;
  // Any Ctrl-C, or a stop: a watch takes no new logger.
  bool EndRequested() const override { return Interrupts() > 0 || StopRequested(); }
  // A stop asked for by other means than a signal (Ctrl-C at a question).
  void RequestStop();
  // True once, after the first Ctrl-C, while no stop has been requested.
  bool TakeWarning() override;

 private:
  bool installed_ = false;
  std::atomic<bool> armed_{false};
  std::atomic<bool> stopRequested_{false};
  std::atomic<bool> warned_{false};
};

}  // namespace qmd::cli
