#include "cli/interrupt_watch.h"

#include "cli/interrupt_signals.h"

namespace qmd::cli {

InterruptWatch::~InterruptWatch() {
  if (armed_) RestoreInterruptHandlers();
}

void InterruptWatch::Arm() {
  if (armed_) return;
  InstallInterruptHandlers();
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
  warned_ = true;
  return true;
}

}  // namespace qmd::cli
