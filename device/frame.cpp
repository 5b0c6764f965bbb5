/*
 * Builds and sums the logger's frames. The checksum covers every byte before its own two.
 */
#include "device/frame.h"

#include <algorithm>

namespace qmd {

std::uint16_t FrameChecksum(std::span<const std::uint8_t> bytes) {
  std::uint16_t sum = 0;
  // The cast wraps the sum at 65536 on each step.
  for (const std::uint8_t byte : bytes) sum = static_cast<std::uint16_t>(sum + byte);
  return sum;
}

std::size_t BuildFrame(std::uint8_t command, std::uint8_t parameter,
                       std::span<const std::uint8_t> data, std::span<std::uint8_t> out) {
  const std::size_t length = data.size() + kFrameOverhead;
  // A zero return means nothing usable was written, so the caller must not send `out`.
  if (out.size() < length || data.size() > 0xFFFF) return 0;
  out[0] = kSoh;
  out[1] = command;
  out[2] = parameter;
  out[3] = static_cast<std::uint8_t>(data.size() & 0xFF);
  out[4] = static_cast<std::uint8_t>(data.size() >> 8);
  std::copy(data.begin(), data.end(), out.begin() + 5);
  // For command 0x35 with no data, the sum is 0x01 + 0x35 = 0x36, giving the frame 01 35 00 00 00
  // 36 00.
  const std::uint16_t sum = FrameChecksum(out.first(length - 2));
  out[length - 2] = static_cast<std::uint8_t>(sum & 0xFF);
  out[length - 1] = static_cast<std::uint8_t>(sum >> 8);
  return length;
}

}  // namespace qmd
