#pragma once
// The simulator's main loop: bytes from the host's side of the line
// go to the logger model, its answers go back, paced if asked.

#include "sim/sim_line.h"
#include "sim/responder.h"
#include "sim/stop_signals.h"

namespace qmd {

enum class SimEnd {
  Stopped,      // a stop signal
  HostClosed,   // the host closed the port, or the device hung up, after use (--exit-on-close)
  CablePulled,  // the model pulled the cable; the line is closed
  Failed,       // the terminal failed
  GaveUp,       // the responder gave up on the host (a replay that differed)
};

SimEnd RunSimLoop(SimLine& line, Responder& responder, bool exitOnClose,
                  const SimStopSignals& stop);

}  // namespace qmd
