#pragma once
// Timing of the logger's serial line at 19200 baud, 8N2 (11 bits a byte):
// when each answer byte would reach the host. Without pacing every byte is
// there the moment it is queued.

#include <cstdint>
#include <deque>
#include <span>

namespace qmd {

struct TimedByte {
  std::uint64_t readyUs;
  std::uint8_t value;
};

// Microseconds that `byteCount` bytes spend on the line (rounded up).
std::uint64_t LineTimeUs(std::uint64_t byteCount);

class LinePacer {
 public:
  explicit LinePacer(bool paced) : paced_(paced) {}

  bool paced() const { return paced_; }
  // A request of `count` bytes handed to the line at nowUs: when its last
  // byte reaches the logger.
  std::uint64_t Inbound(std::uint64_t nowUs, std::uint64_t count);
  // Queues answer bytes that the logger starts sending at startUs; returns
  // when the last of them reaches the host (startUs when there are none).
  std::uint64_t Outbound(std::span<const std::uint8_t> bytes, std::uint64_t startUs,
                         std::deque<TimedByte>& queue);
  // The line went dead: forget what was on it.
  void Reset() { inboundFreeUs_ = outboundFreeUs_ = 0; }

 private:
  bool paced_;
  std::uint64_t inboundFreeUs_ = 0;   // host-to-logger direction busy until
  std::uint64_t outboundFreeUs_ = 0;  // logger-to-host direction busy until
};

}  // namespace qmd
