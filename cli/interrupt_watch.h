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

namespace qmd::cli {

// The exit status of a program ended by one of these signals.
inline constexpr int kExitStopped = 130;

// A reader that went away (`qmd318 update | head`) must not end an update:
// writes to it just fail.
void IgnoreBrokenPipe();

class InterruptWatch {
 public:
  InterruptWatch() = default;
  InterruptWatch(const InterruptWatch&) = delete;
  InterruptWatch& operator=(const InterruptWatch&) = delete;
  // Puts the handlers back that were there before the first of the calls below.
  ~InterruptWatch();

  // Until Arm: SIGINT, SIGTERM and SIGHUP end the program with kExitStopped.
  void ExitOnStopSignals();
  // From here on the signals are only counted.
  void Arm();
  bool armed() const { return armed_; }

  int Interrupts() const;
  bool StopRequested() const;
  // A stop asked for by other means than a signal (Ctrl-C at a question).
  void RequestStop();
  // True once, after the first Ctrl-C, while no stop has been requested.
  bool TakeWarning();

 private:
  bool installed_ = false;
  std::atomic<bool> armed_{false};
  std::atomic<bool> stopRequested_{false};
  std::atomic<bool> warned_{false};
};

}  // namespace qmd::cli
