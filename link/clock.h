#pragma once
// The one place where the updater waits. Every pause of the device protocol and
// every polling sleep of the transport goes through a Clock, so that tests can
// run whole updates on a manual clock in milliseconds.

#include <cstdint>

namespace qmd {

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds since an arbitrary, fixed origin; never goes backwards.
  virtual std::uint64_t NowMs() const = 0;
  // Returns once at least `ms` milliseconds have passed.
  virtual void SleepMs(std::uint32_t ms) = 0;
};

// Wall time: a monotonic clock and real sleeps.
class SystemClock final : public Clock {
 public:
  std::uint64_t NowMs() const override;
  void SleepMs(std::uint32_t ms) override;
};

// Time that moves only when someone sleeps: each SleepMs advances NowMs at once.
class ManualClock final : public Clock {
 public:
  std::uint64_t NowMs() const override { return now_; }
  void SleepMs(std::uint32_t ms) override { now_ += ms; }
  void Advance(std::uint64_t ms) { now_ += ms; }

 private:
  std::uint64_t now_ = 0;
};

// The process's system clock.
Clock& DefaultClock();

}  // namespace qmd
