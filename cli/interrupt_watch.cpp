#include "cli/interrupt_watch.h"

#include <unistd.h>

namespace qmd::cli {
namespace {

volatile std::sig_atomic_t gInterrupts = 0;
volatile std::sig_atomic_t gTerminate = 0;

extern "C" void OnStopSignal(int signalNumber) {
  if (signalNumber == SIGINT) {
    if (gInterrupts < 2) gInterrupts = gInterrupts + 1;
  } else {
    gTerminate = 1;
  }
}

extern "C" void OnEarlyStopSignal(int) { _exit(kExitStopped); }

}  // namespace

void IgnoreBrokenPipe() { std::signal(SIGPIPE, SIG_IGN); }

InterruptWatch::~InterruptWatch() {
  if (!installed_) return;
  sigaction(SIGINT, &previousInt_, nullptr);
  sigaction(SIGTERM, &previousTerm_, nullptr);
  sigaction(SIGHUP, &previousHup_, nullptr);
}

void InterruptWatch::Install(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  sigaddset(&action.sa_mask, SIGINT);
  sigaddset(&action.sa_mask, SIGTERM);
  sigaddset(&action.sa_mask, SIGHUP);
  // Restarted calls keep a Ctrl-C from failing a port write or a log write.
  action.sa_flags = SA_RESTART;
  const bool first = !installed_;
  sigaction(SIGINT, &action, first ? &previousInt_ : nullptr);
  sigaction(SIGTERM, &action, first ? &previousTerm_ : nullptr);
  sigaction(SIGHUP, &action, first ? &previousHup_ : nullptr);
  installed_ = true;
}

void InterruptWatch::ExitOnStopSignals() {
  if (!armed_) Install(OnEarlyStopSignal);
}

void InterruptWatch::Arm() {
  if (armed_) return;
  gInterrupts = 0;
  gTerminate = 0;
  Install(OnStopSignal);
  armed_ = true;
}

int InterruptWatch::Interrupts() const { return armed_ ? gInterrupts : 0; }

bool InterruptWatch::StopRequested() const {
  return stopRequested_ || (armed_ && (gInterrupts >= 2 || gTerminate != 0));
}

void InterruptWatch::RequestStop() {
  stopRequested_ = true;
  warned_ = true;
}

bool InterruptWatch::TakeWarning() {
  if (warned_ || StopRequested() || Interrupts() == 0) return false;
  warned_ = true;
  return true;
}

}  // namespace qmd::cli
