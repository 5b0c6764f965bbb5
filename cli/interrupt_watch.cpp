#include "cli/interrupt_watch.h"

#include <unistd.h>

namespace qmd::cli {
namespace {

// Atomics rather than volatile sig_atomic_t: several update threads read them.
std::atomic<int> gInterrupts{0};
std::atomic<int> gTerminate{0};
static_assert(std::atomic<int>::is_always_lock_free, "used from a signal handler");

extern "C" void OnStopSignal(int signalNumber) {
  if (signalNumber == SIGINT) {
    if (gInterrupts.load() < 2) gInterrupts.fetch_add(1);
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

int InterruptWatch::Interrupts() const { return armed_ ? gInterrupts.load() : 0; }

bool InterruptWatch::StopRequested() const {
  return stopRequested_ || (armed_ && (gInterrupts >= 2 || gTerminate != 0));
}

void InterruptWatch::RequestStop() {
  stopRequested_ = true;
  warned_ = true;
}

bool InterruptWatch::TakeWarning() {
  if (warned_ || StopRequested() || Interrupts() == 0) return false;
  return !warned_.exchange(true);
}

}  // namespace qmd::cli
