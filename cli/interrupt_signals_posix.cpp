#include <csignal>

#include "cli/interrupt_signals.h"

namespace qmd::cli {
namespace {

volatile std::sig_atomic_t gInterrupts = 0;
volatile std::sig_atomic_t gTerminate = 0;
struct sigaction gPreviousInt {};
struct sigaction gPreviousTerm {};

extern "C" void OnStopSignal(int signalNumber) {
  if (signalNumber == SIGINT) {
    if (gInterrupts < 2) gInterrupts = gInterrupts + 1;
  } else {
    gTerminate = 1;
  }
}

}  // namespace

void InstallInterruptHandlers() {
  gInterrupts = 0;
  gTerminate = 0;
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  sigaddset(&action.sa_mask, SIGINT);
  sigaddset(&action.sa_mask, SIGTERM);
  // Restarted calls keep a Ctrl-C from failing a port write or a log write.
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, &gPreviousInt);
  sigaction(SIGTERM, &action, &gPreviousTerm);
}

void RestoreInterruptHandlers() {
  sigaction(SIGINT, &gPreviousInt, nullptr);
  sigaction(SIGTERM, &gPreviousTerm, nullptr);
}

int CaughtInterrupts() { return gInterrupts; }

bool CaughtTermination() { return gTerminate != 0; }

}  // namespace qmd::cli
