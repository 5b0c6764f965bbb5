#include <cstddef>

#include "device/frame.h"

namespace qmd {
namespace {

int Fail(UpdateLog& log, const char* line, int result) {
  log.AddLogLine(line);
  return result;
}

// A byte the frame lacks never matches: a short buffer fails where it ends.
int ByteAt(std::span<const std::uint8_t> frame, std::size_t index) {
  return index < frame.size() ? frame[index] : -1;
}

}  // namespace

int Sb_CheckRecvData(std::span<const std::uint8_t> frame, int receivedCount,
                     std::uint8_t expectedCommand, UpdateLog& log) {
  if (ByteAt(frame, 0) != kSoh) return Fail(log, "Sb_CheckRecvData: SOH Error.", -1);
  if (ByteAt(frame, 1) != expectedCommand) {
    return Fail(log, "Sb_CheckRecvData: Command Mismatch.", -2);
  }
  switch (ByteAt(frame, 2)) {
    case kAck:
      break;
    case kNak:
      return Fail(log, "Sb_CheckRecvData: NAK Receive.", -3);
    case kRecording:
      return Fail(log, "Sb_CheckRecvData: Recording Mode.", -4);
    default:
      return Fail(log, "Sb_CheckRecvData: Status Error.", -5);
  }

  // A count that the buffer cannot hold, or that leaves no room for the
  // header and checksum, can match no length field.
  const bool countFits = receivedCount >= static_cast<int>(kFrameOverhead) &&
                         static_cast<std::size_t>(receivedCount) <= frame.size();
  const int lengthField = frame.size() >= 5 ? frame[3] | (frame[4] << 8) : -1;
  if (!countFits || lengthField != receivedCount - static_cast<int>(kFrameOverhead)) {
    return Fail(log, "Sb_CheckRecvData: Data Length Error.", -6);
  }

  const std::size_t count = static_cast<std::size_t>(receivedCount);
  const int stored = frame[count - 2] | (frame[count - 1] << 8);
  if (FrameChecksum(frame.first(count - 2)) != stored) {
    return Fail(log, "Sb_CheckRecvData: Check Sum Error.", -7);
  }
  return 0;
}

}  // namespace qmd
