/*
 * Sends the preparation commands, each built on RequestAndRead and Sb_CheckRecvData. Identify
 * expects a 15-byte answer whose data starts with the model code 0x0467, stored little-endian. The
 * mode and stop-recording commands expect a 7-byte acknowledgement with no data. The erase sends
 * its frame and reads nothing.
 */
#include <array>

#include "device/device_commands.h"
#include "device/exchange.h"
#include "device/frame.h"

namespace qmd {
namespace {

constexpr int kIdentifyAnswerLength = 15;
constexpr int kShortAnswerLength = 7;
constexpr std::uint8_t kModelCodeLow = 0x67;
constexpr std::uint8_t kModelCodeHigh = 0x04;

}  // namespace

int Sb_IsConnect_QMD318(SerialPort& port, UpdateLog& log) {
  exchange::AnswerBuffer answer{};
  if (!exchange::RequestAndRead(port, "Sb_IsConnect_QMD318", kCmdIdentify, kIdentifyAnswerLength,
                                answer, log)) {
    return -1;
  }
  // Any frame-check failure, including a NAK or the recording status, collapses to -3.
  if (Sb_CheckRecvData(answer, kIdentifyAnswerLength, kCmdIdentify, log) != 0) return -3;
  // Bytes 5 and 6 are the first two data bytes: the low byte 0x67, then the high byte 0x04.
  if (answer[5] != kModelCodeLow || answer[6] != kModelCodeHigh) {
    log.AddLogLine("Sb_IsConnect_QMD318: Not QMD-318.");
    return -2;
  }
  return 0;
}

int Sb_CheckMode(SerialPort& port, int mode, UpdateLog& log) {
  // Only mode 1 selects 0x70. Zero, 2, or a negative mode all send 0x71.
  const std::uint8_t command = mode == 1 ? kCmdCheckMode : kCmdOtherMode;
  exchange::AnswerBuffer answer{};
  if (!exchange::RequestAndRead(port, "Sb_CheckMode", command, kShortAnswerLength, answer, log)) {
    return -1;
  }
  switch (Sb_CheckRecvData(answer, kShortAnswerLength, command, log)) {
    case 0:
      log.AddLogLine("Sb_CheckMode: CheckMode Completed.");
      return 0;
    // Only the recording status gets its own result, so the caller can stop recording and ask
    // again.
    case -4:
      return -4;
    default:
      return -1;
  }
}

int Sb_StopRec(SerialPort& port, UpdateLog& log) {
  exchange::AnswerBuffer answer{};
  if (!exchange::RequestAndRead(port, "Sb_StopRec", kCmdStopRecording, kShortAnswerLength, answer,
                                log)) {
    return -1;
  }
  // Here the recording status is not singled out, and any check failure gives -1.
  if (Sb_CheckRecvData(answer, kShortAnswerLength, kCmdStopRecording, log) != 0) return -1;
  log.AddLogLine("Sb_StopRec: Stop Recording Completed.");
  return 0;
}

int Sb_ClearFlash(SerialPort& port, UpdateLog& log) {
  // The erase uses the same break and data-less frame as a request, but it reads no answer.
  if (!exchange::SendBreak(port, "Sb_ClearFlash", log)) return -1;
  std::array<std::uint8_t, kFrameOverhead> request{};
  BuildFrame(kCmdFlash, 0x00, {}, request);
  if (!exchange::Send(port, request)) {
    log.AddLogLine("Sb_ClearFlash: Send Data Error.");
    return -1;
  }
  // The erase runs on the logger unanswered; the caller waits before writing.
  log.AddLogLine("Sb_ClearFlash: Flash Clear Command Send Completed.");
  return 0;
}

}  // namespace qmd
