#include "cli/interrupt_watch.h"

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

}  // namespace

InterruptWatch::~InterruptWatch() {
  if (!armed_) return;
  sigaction(SIGINT, &previousInt_, nullptr);
  sigaction(SIGTERM, &previousTerm_, nullptr);
}

void InterruptWatch::Arm() {
  if (armed_) return;
  gInterrupts = 0;
  gTerminate = 0;
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  sigaddset(&action.sa_mask, SIGINT);
  sigaddset(&action.sa_mask, SIGTERM);
  // Restarted calls keep a Ctrl-C from failing a port write or a log write.
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, &previousInt_);
  sigaction(SIGTERM, &action, &previousTerm_);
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
