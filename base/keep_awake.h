#pragma once
// Keeps the machine awake while the logger's flash is rewritten: a laptop that
// suspends, or whose lid is closed, half way through drops the USB port and
// leaves the logger without firmware. One file per system implements it.

#include <memory>
#include <string>
#include <string_view>

namespace qmd {

// A held request to stay awake; destroying it gives the request back.
class AwakeLock {
 public:
  virtual ~AwakeLock() = default;
};

// Asks the system not to sleep, not to act on idleness and not to act on the
// lid switch, naming `who` and `why`. Null when the system cannot be asked
// (no login manager, no system bus): `whyNot` then says what failed.
std::unique_ptr<AwakeLock> HoldAwake(std::string_view who, std::string_view why,
                                     std::string& whyNot);

}  // namespace qmd
