#pragma once
// The pseudo-terminal that stands in for the logger's USB serial port. The
// simulator keeps the master side; the host opens the slave by its path.

#include <optional>
#include <string>

namespace qmd {

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { Reset(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int Release();
  void Reset();

 private:
  int fd_ = -1;
};

class PseudoTerminal {
 public:
  // A non-blocking master in raw mode, so the host's bytes pass unchanged.
  // On failure returns nothing and says why in `error`.
  static std::optional<PseudoTerminal> Open(std::string& error);

  int master() const { return master_.get(); }
  const std::string& slavePath() const { return slavePath_; }
  // Hangs up on the host, as a pulled cable would.
  void CloseMaster() { master_.Reset(); }

 private:
  PseudoTerminal(UniqueFd master, std::string slavePath)
      : master_(std::move(master)), slavePath_(std::move(slavePath)) {}

  UniqueFd master_;
  std::string slavePath_;
};

}  // namespace qmd
