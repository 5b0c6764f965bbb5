/*
 * Puts InterruptWatch's StopPolicy on top of the signal functions. ExitOnStopSignals sets exit
 * mode, Arm switches to counting once, and queries read the counts only while armed.
 */
#include "cli/interrupt_watch.h"

#include "cli/interrupt_signals.h"

namespace qmd::cli {

InterruptWatch::~InterruptWatch() {
  if (installed_) RestoreInterruptHandlers();
}

void InterruptWatch::ExitOnStopSignals() {
  if (armed_) return;
  InstallExitHandlers(kExitStopped);
  installed_ = true;
}

void InterruptWatch::Arm() {
  if (armed_) return;
  InstallInterruptHandlers();
  installed_ = true;
  armed_ = true;
}

int InterruptWatch::Interrupts() const { return armed_ ? CaughtInterrupts() : 0; }

bool InterruptWatch::StopRequested() const {
  return stopRequested_ || (armed_ && (CaughtInterrupts() >= 2 || CaughtTermination()));
}

void InterruptWatch::RequestStop() {
  stopRequested_ = true;
  warned_ = true;
}

bool InterruptWatch::TakeWarning() {
  if (warned_ || StopRequested() || Interrupts() == 0) return false;
  // The exchange lets only one caller get true, even if several threads pass the check above at
  // once.
  return !warned_.exchange(true);
}

}  // namespace qmd::cli
