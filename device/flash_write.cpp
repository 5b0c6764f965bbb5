/*
 * Writes one firmware block. It copies the block's 1024 bytes from the image, frames them under
 * command 0xC5 with the block number as parameter, and sends the 1031-byte frame. It then waits
 * 1000 ms and reads the echo for up to 4000 ms. The echo must pass the frame check and carry the
 * same 1024 bytes. Each failure path logs one line and returns -1 through the same lambda, so
 * `fault` is set only on failure.
 */
#include <algorithm>
#include <array>

#include "device/device_commands.h"
#include "device/exchange.h"
#include "device/frame.h"

namespace qmd {
namespace {

// Fixed storage of one call, a little larger than the frame.
constexpr std::size_t kBlockBufferSize = 1040;
// Read deadline for the whole echo, counted after the 1000 ms pause.
constexpr std::uint32_t kEchoTimeoutMs = 4000;
constexpr std::uint32_t kEchoPollMs = 100;

// The image's blank test looks at exactly the bytes these blocks send.
static_assert(BlockOffset(kFirstBlock) == kSentWindowBegin &&
              BlockOffset(kLastBlock) + kBlockSize == kSentWindowEnd);

}  // namespace

int Sb_WriteFlash(SerialPort& port, const FirmwareImage& image, int block, int sendBreak,
                  UpdateLog& log, BlockFault* fault) {
  // Records why the write failed when the caller asked for a reason, and returns the -1 that every
  // failure path gives.
  const auto failed = [fault](BlockFault why) {
    if (fault != nullptr) *fault = why;
    return -1;
  };
  std::array<std::uint8_t, kBlockBufferSize> request{};
  std::array<std::uint8_t, kBlockBufferSize> answer{};
  std::array<std::uint8_t, kBlockSize> reference{};

  // With sendBreak zero, the frame goes out straight away, with no break byte and no 100 ms pause.
  if (sendBreak != 0 && !exchange::SendBreak(port, "Sb_WriteFlash", log)) {
    return failed(BlockFault::SendFailed);
  }

  const auto b = static_cast<std::uint8_t>(block & 0xFF);
  // Block 1 gives (1 + 35) * 1024 = 0x9000 and block 60 gives 0x17C00. Block 256 wraps to 0,
  // giving 0x8C00.
  const std::uint32_t offset = BlockOffset(block);
  const auto source = image.bytes().subspan(offset, kBlockSize);
  std::copy(source.begin(), source.end(), reference.begin());
  // 1024 data bytes plus 7 bytes of overhead make 1031, the echo length read below.
  const std::size_t frameLength = BuildFrame(kCmdFlash, b, reference, request);

  if (!exchange::Send(port, std::span(request).first(frameLength))) {
    log.AddLogLine("Sb_WriteFlash: Send Data Error.");
    return failed(BlockFault::SendFailed);
  }
  // The logger writes the block to flash before it echoes it.
  exchange::Pause(port, exchange::kAfterBlockMs);

  const int received =
      Comm_ReadTimed(port, kEchoTimeoutMs, std::span(answer).first(kBlockFrameSize), kEchoPollMs);
  if (received != static_cast<int>(kBlockFrameSize)) {
    log.AddLogLine(exchange::Format("Sb_WriteFlash: Receive Length Error.(rtn=%d)", received));
    return failed(BlockFault::NoAnswer);
  }
  if (Sb_CheckRecvData(std::span(answer).first(kBlockFrameSize), received, kCmdFlash, log) != 0) {
    return failed(BlockFault::BadAnswer);
  }
  // The echo's data starts after the 5-byte header: SOH, command, status and the two length bytes.
  if (!std::equal(reference.begin(), reference.end(), answer.begin() + 5)) {
    log.AddLogLine("Sb_WriteFlash: Data Compare Error.");
    return failed(BlockFault::EchoDiffers);
  }
  // Block 1 logs "Sb_WriteFlash: 01(09000) OK.".
  log.AddLogLine(exchange::Format("Sb_WriteFlash: %02x(%05x) OK.", static_cast<unsigned>(b),
                                  static_cast<unsigned>(offset)));
  return 0;
}

}  // namespace qmd
