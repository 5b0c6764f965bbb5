/*
 * Catches SIGINT, SIGTERM and SIGHUP with sigaction in one of two modes: early handlers that end
 * the process with a stored exit code, or counting handlers that set atomics read by
 * CaughtInterrupts and CaughtTermination. Both modes install through Install, so
 * RestoreInterruptHandlers puts back what was there before either mode.
 */
#include <unistd.h>

#include <atomic>
#include <csignal>

#include "cli/interrupt_signals.h"
#include "cli/interrupt_watch.h"

namespace qmd::cli {
namespace {

// Atomics rather than volatile sig_atomic_t: several update threads read them.
std::atomic<int> gInterrupts{0};
std::atomic<int> gTerminate{0};
std::atomic<int> gExitCode{kExitStopped};
static_assert(std::atomic<int>::is_always_lock_free, "used from a signal handler");

bool gSaved = false;
struct sigaction gPreviousInt {};
struct sigaction gPreviousTerm {};
struct sigaction gPreviousHup {};

extern "C" void OnStopSignal(int signalNumber) {
  if (signalNumber == SIGINT) {
    // The count stops at 2, which is all a stop needs: two presses ask for one.
    if (gInterrupts.load() < 2) gInterrupts.fetch_add(1);
  } else {
    gTerminate = 1;
  }
}

// _exit skips atexit handlers and stdio flushing, neither of which may run inside a signal
// handler.
extern "C" void OnEarlyStopSignal(int) { _exit(gExitCode.load()); }

void Install(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // Blocking all three signals while a handler runs keeps one handler from interrupting another.
  sigaddset(&action.sa_mask, SIGINT);
  sigaddset(&action.sa_mask, SIGTERM);
  sigaddset(&action.sa_mask, SIGHUP);
  // Restarted calls keep a Ctrl-C from failing a port write or a log write.
  action.sa_flags = SA_RESTART;
  // Only the first install records the previous actions. Otherwise the counting install after the
  // early one would save the early handler as the one to put back.
  const bool first = !gSaved;
  sigaction(SIGINT, &action, first ? &gPreviousInt : nullptr);
  sigaction(SIGTERM, &action, first ? &gPreviousTerm : nullptr);
  sigaction(SIGHUP, &action, first ? &gPreviousHup : nullptr);
  gSaved = true;
}

}  // namespace

void IgnoreBrokenPipe() { std::signal(SIGPIPE, SIG_IGN); }

void InstallExitHandlers(int exitCode) {
  gExitCode = exitCode;
  Install(OnEarlyStopSignal);
}

void InstallInterruptHandlers() {
  gInterrupts = 0;
  gTerminate = 0;
  Install(OnStopSignal);
}

void RestoreInterruptHandlers() {
  if (!gSaved) return;
  sigaction(SIGINT, &gPreviousInt, nullptr);
  sigaction(SIGTERM, &gPreviousTerm, nullptr);
  sigaction(SIGHUP, &gPreviousHup, nullptr);
  gSaved = false;
}

int CaughtInterrupts() { return gInterrupts.load(); }

bool CaughtTermination() { return gTerminate.load() != 0; }

}  // namespace qmd::cli
