/*
 * Keeps a busy-until time per line direction: a transfer starts at the later of the caller's time
 * and that direction's free time, and lasts its bytes' line time; unpaced, times pass through.
 */
#include "sim/line_pacer.h"

#include <algorithm>

namespace qmd {
namespace {

constexpr std::uint64_t kBaud = 19200;
constexpr std::uint64_t kBitsPerByte = 11;  // start, 8 data, 2 stop

}  // namespace

std::uint64_t LineTimeUs(std::uint64_t byteCount) {
  // Rounds up: one byte is 11,000,000 / 19200 = 572.9, so 573 µs.
  return (byteCount * kBitsPerByte * 1'000'000 + kBaud - 1) / kBaud;
}

std::uint64_t LinePacer::Inbound(std::uint64_t nowUs, std::uint64_t count) {
  if (!paced_) return nowUs;
  inboundFreeUs_ = std::max(nowUs, inboundFreeUs_) + LineTimeUs(count);
  return inboundFreeUs_;
}

std::uint64_t LinePacer::Outbound(std::span<const std::uint8_t> bytes, std::uint64_t startUs,
                                  std::deque<TimedByte>& queue) {
  if (!paced_) {
    for (std::uint8_t b : bytes) queue.push_back({startUs, b});
    return startUs;
  }
  const std::uint64_t begin = std::max(startUs, outboundFreeUs_);
  std::uint64_t at = begin;
  std::uint64_t sent = 0;
  for (std::uint8_t b : bytes) {
    // Timed from begin, so rounding never adds up: byte two lands at begin + 1146, not 2 × 573.
    at = begin + LineTimeUs(++sent);
    queue.push_back({at, b});
  }
  if (!bytes.empty()) outboundFreeUs_ = at;
  return at;
}

}  // namespace qmd
