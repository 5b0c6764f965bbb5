#include "cli/interrupt_watch.h"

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
