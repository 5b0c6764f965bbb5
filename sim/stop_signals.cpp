/*
 * Installs one shared handler for SIGINT, SIGTERM and SIGHUP, blocks those signals, and builds the
 * mask that unblocks them during ppoll. The destructor puts back the old handlers and then the old
 * mask.
 */
#include "sim/stop_signals.h"

namespace qmd {
namespace {

volatile sig_atomic_t stopRequested = 0;
constexpr int kSignals[3] = {SIGINT, SIGTERM, SIGHUP};

void OnStopSignal(int) { stopRequested = 1; }

}  // namespace

SimStopSignals::SimStopSignals() {
  sigset_t blocked;
  sigemptyset(&blocked);
  for (int signal : kSignals) sigaddset(&blocked, signal);
  sigprocmask(SIG_BLOCK, &blocked, &previousMask_);
  // The wait mask is the mask from before construction minus the stop signals, so any other signal
  // blocked before stays blocked during the wait.
  waitMask_ = previousMask_;
  for (int signal : kSignals) sigdelset(&waitMask_, signal);

  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &action, &previous_[i]);
}

SimStopSignals::~SimStopSignals() {
  for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &previous_[i], nullptr);
  sigprocmask(SIG_SETMASK, &previousMask_, nullptr);
}

bool SimStopSignals::requested() const { return stopRequested != 0; }

}  // namespace qmd
