#pragma once
// SIGINT, SIGTERM and SIGHUP ask the simulator to finish: they stay blocked
// except while it waits in ppoll with waitMask(), so a request is never lost
// between a check and the wait.

#include <signal.h>

namespace qmd {

class SimStopSignals {
 public:
  SimStopSignals();
  SimStopSignals(const SimStopSignals&) = delete;
  SimStopSignals& operator=(const SimStopSignals&) = delete;
  ~SimStopSignals();

  bool requested() const;
  const sigset_t* waitMask() const { return &waitMask_; }

 private:
  sigset_t previousMask_{};
  sigset_t waitMask_{};
  struct sigaction previous_[3]{};
};

}  // namespace qmd
