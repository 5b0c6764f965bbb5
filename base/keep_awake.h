#pragma once
// Keeps the machine awake and running while the logger's flash is rewritten:
// a laptop that suspends, whose lid is closed, or a machine that shuts down
// half way through drops the USB port and leaves the logger without
// firmware. One file per system implements it.

#include <memory>
#include <string>
#include <string_view>

namespace qmd {

// A held request to stay awake; destroying it gives the request back.
class AwakeLock {
 public:
  virtual ~AwakeLock() = default;
};

// Asks the system not to shut down, not to sleep, not to act on idleness and
// not to act on the lid switch, naming `who` and `why`; where shutdown may
// not be held back, the rest is still asked for. Null when the system cannot be asked
// (no login manager, no system bus): `whyNot` then says what failed.
std::unique_ptr<AwakeLock> HoldAwake(std::string_view who, std::string_view why,
                                     std::string& whyNot);

}  // namespace qmd
