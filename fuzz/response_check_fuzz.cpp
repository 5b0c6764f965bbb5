// libFuzzer target: any bytes as a received frame, with any count and any
// expected command. Besides the sanitizers' findings (the frame sits in a
// buffer of exactly its size) it traps on a result outside -7..0, on a log
// line that does not go with the result, on a change to the frame, and, for
// the counts the callers pass (the frame's own length, at least 7), on a
// result other than the ordered tests of the frame format give.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "device/frame.h"

namespace {

// The frame format's tests, in their fixed order, written out anew.
int Expected(std::span<const std::uint8_t> f, std::uint8_t command) {
  if (f[0] != 0x01) return -1;
  if (f[1] != command) return -2;
  if (f[2] == 0x15) return -3;
  if (f[2] == 0x09) return -4;
  if (f[2] != 0x06) return -5;
  const std::size_t n = f.size();
  if (static_cast<std::size_t>(f[3] | (f[4] << 8)) != n - 7) return -6;
  unsigned sum = 0;
  for (std::size_t i = 0; i + 2 < n; ++i) sum += f[i];
  if ((sum & 0xFFFF) != static_cast<unsigned>(f[n - 2] | (f[n - 1] << 8))) return -7;
  return 0;
}

constexpr const char* kLines[] = {
    nullptr,
    "Sb_CheckRecvData: SOH Error.",
    "Sb_CheckRecvData: Command Mismatch.",
    "Sb_CheckRecvData: NAK Receive.",
    "Sb_CheckRecvData: Recording Mode.",
    "Sb_CheckRecvData: Status Error.",
    "Sb_CheckRecvData: Data Length Error.",
    "Sb_CheckRecvData: Check Sum Error.",
};

}  // namespace

// Input: expected command, a count selector, four count bytes, then the frame.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 6) return 0;
  const std::uint8_t command = data[0];
  const bool ownLength = (data[1] & 1) == 0;
  std::int32_t anyCount = 0;
  std::memcpy(&anyCount, data + 2, sizeof anyCount);
  const std::vector<std::uint8_t> frame(data + 6, data + size);
  const std::vector<std::uint8_t> copy = frame;
  const int count = ownLength ? static_cast<int>(frame.size()) : anyCount;

  qmd::UpdateLog log;
  const int result = qmd::Sb_CheckRecvData(frame, count, command, log);
  if (result < -7 || result > 0 || frame != copy) __builtin_trap();
  const char* line = kLines[-result];
  if (line == nullptr ? !log.lines().empty()
                      : log.lines().size() != 1 || log.lines().front() != line) {
    __builtin_trap();
  }
  if (ownLength && frame.size() >= 7 && result != Expected(frame, command)) __builtin_trap();
  return 0;
}
