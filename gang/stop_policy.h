#pragma once
// How a gang learns that its user wants it to end. What counts as asking
// (signals, a button, a closed window) is the front end's affair; the engine
// only asks.

namespace qmd::gang {

class StopPolicy {
 public:
  virtual ~StopPolicy() = default;

  // Loggers' ports are about to be held: from here on a stop must go through
  // the updates (each ends at its next exchange), never end the program.
  virtual void Arm() = 0;
  // No new update is to start; a watch ends once the running ones have.
  virtual bool EndRequested() const = 0;
  // The running updates are to stop at their next exchange with the logger.
  virtual bool StopRequested() const = 0;
  // True once, after a request to end that only warned: the updates go on.
  virtual bool TakeWarning() = 0;
};

}  // namespace qmd::gang
