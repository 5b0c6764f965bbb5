#pragma once
// The pseudo-terminal that stands in for the logger's USB serial port. The
// simulator keeps the master side; the host opens the slave by its path.

#include <optional>
#include <string>

#include "sim/sim_line.h"
#include "sim/unique_fd.h"

namespace qmd {

class PseudoTerminal final : public SimLine {
 public:
  // A non-blocking master in raw mode, so the host's bytes pass unchanged.
  // On failure returns nothing and says why in `error`.
  static std::optional<PseudoTerminal> Open(std::string& error);

  int fd() const override { return master_.get(); }
  const std::string& slavePath() const { return slavePath_; }
  void HangUp() override { master_.Reset(); }
  // The master stays: the next host opens the slave again.
  void Rearm() override {}

 private:
  PseudoTerminal(UniqueFd master, std::string slavePath)
      : master_(std::move(master)), slavePath_(std::move(slavePath)) {}

  UniqueFd master_;
  std::string slavePath_;
};

}  // namespace qmd
