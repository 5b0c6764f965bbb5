#pragma once
// The simulator's main loop: bytes from the host's side of the pseudo-terminal
// go to the logger model, its answers go back, paced if asked.

#include "sim/pseudo_terminal.h"
#include "sim/responder.h"
#include "sim/stop_signals.h"

namespace qmd {

enum class SimEnd {
  Stopped,      // a stop signal
  HostClosed,   // the host closed the port after using it (--exit-on-close)
  CablePulled,  // the model pulled the cable; the master is closed
  Failed,       // the terminal failed
  GaveUp,       // the responder gave up on the host (a replay that differed)
};

SimEnd RunSimLoop(PseudoTerminal& terminal, Responder& responder, bool exitOnClose,
                  const StopSignals& stop);

}  // namespace qmd
