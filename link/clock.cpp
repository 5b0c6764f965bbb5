/*
 * Backs the system clock with the steady clock and real thread sleeps; DefaultClock hands out one
 * function-local instance, built on its first call.
 */
#include "link/clock.h"

#include <chrono>
#include <thread>

namespace qmd {

std::uint64_t SystemClock::NowMs() const {
  using namespace std::chrono;
  return static_cast<std::uint64_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void SystemClock::SleepMs(std::uint32_t ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

Clock& DefaultClock() {
  static SystemClock clock;
  return clock;
}

}  // namespace qmd
