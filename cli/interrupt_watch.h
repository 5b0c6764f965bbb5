#pragma once
// Ctrl-C and SIGTERM while the logger's port is held. Stopping mid-write
// leaves the logger without working firmware, so the first Ctrl-C only warns;
// a second one, or SIGTERM, asks the update to stop at its next write, where
// the sequence fails through its normal path (port closed, log written).
// Arm from one thread; the rest may be called from any thread.

#include <atomic>
#include <csignal>

namespace qmd::cli {

class InterruptWatch {
 public:
  InterruptWatch() = default;
  InterruptWatch(const InterruptWatch&) = delete;
  InterruptWatch& operator=(const InterruptWatch&) = delete;
  // Puts the previous handlers back.
  ~InterruptWatch();

  // Installs the handlers; until then Ctrl-C ends the program as usual.
  void Arm();
  bool armed() const { return armed_; }

  int Interrupts() const;
  bool StopRequested() const;
  // A stop asked for by other means than a signal (Ctrl-C at a question).
  void RequestStop();
  // True once, after the first Ctrl-C, while no stop has been requested.
  bool TakeWarning();

 private:
  std::atomic<bool> armed_{false};
  std::atomic<bool> stopRequested_{false};
  std::atomic<bool> warned_{false};
  struct sigaction previousInt_ {};
  struct sigaction previousTerm_ {};
};

}  // namespace qmd::cli
