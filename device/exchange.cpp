/*
 * Implements the steps shared by the device commands. Every pause goes through the port's clock,
 * or DefaultClock when the port has none. RequestAndRead chains these steps in a fixed order: the
 * break byte, a 7-byte request frame with no data, the pause, then a single read.
 */
#include "device/exchange.h"

#include "device/frame.h"

namespace qmd::exchange {

void Pause(SerialPort& port, std::uint32_t ms) {
  // A port whose services carry no clock still pauses, on the default clock.
  Clock* clock = port.services().clock;
  (clock != nullptr ? *clock : DefaultClock()).SleepMs(ms);
}

bool Send(SerialPort& port, std::span<const std::uint8_t> bytes) {
  // A short write counts as a failure. Nothing is retried or resent.
  return Comm_Write(port, bytes) == static_cast<int>(bytes.size());
}

bool SendBreak(SerialPort& port, const char* routine, UpdateLog& log) {
  static constexpr std::array<std::uint8_t, 1> kBreak{kBreakByte};
  if (!Send(port, kBreak)) {
    log.AddLogLine(Format("%s: Break Command Send Error.", routine));
    return false;
  }
  Pause(port, kAfterBreakMs);
  return true;
}

bool RequestAndRead(SerialPort& port, const char* routine, std::uint8_t command,
                    int expectedLength, AnswerBuffer& answer, UpdateLog& log) {
  if (!SendBreak(port, routine, log)) return false;
  std::array<std::uint8_t, kFrameOverhead> request{};
  BuildFrame(command, 0x00, {}, request);
  if (!Send(port, request)) {
    log.AddLogLine(Format("%s: Send Data Error.", routine));
    return false;
  }
  Pause(port, kAfterRequestMs);
  // Zeroing first leaves every byte past the received count at zero, whatever an earlier exchange
  // put in the caller's buffer.
  answer.fill(0);
  const int received = Comm_Read(port, answer);
  // Both a short reply and a reply longer than expected fail here, because the 16-byte buffer
  // holds one byte more than the longest answer.
  if (received != expectedLength) {
    log.AddLogLine(Format("%s: Receive Length Error.(len=%d)", routine, received));
    return false;
  }
  return true;
}

}  // namespace qmd::exchange
