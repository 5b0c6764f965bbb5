#pragma once
// The logger's commands. Each is one exchange on an open port: break byte,
// 100 ms, request frame, a pause, one read of the answer, the frame check.
// Pauses go through the port's clock. No command retries or purges the port.

#include <cstdint>

#include "base/update_log.h"
#include "image/firmware_image.h"
#include "link/serial_port.h"

namespace qmd {

// 0: a QMD-318 answered. -1: break, request or read failed. -2: another model.
// -3: the answer failed the frame check.
int Sb_IsConnect_QMD318(SerialPort& port, UpdateLog& log);
// mode 1 asks for check mode (0x70), any other value sends 0x71.
// 0: accepted. -4: the logger is recording. -1: any other failure.
int Sb_CheckMode(SerialPort& port, int mode, UpdateLog& log);
// 0: recording stopped. -1: any failure.
int Sb_StopRec(SerialPort& port, UpdateLog& log);
// 0: the erase request was written in full (no answer is read). -1 otherwise.
int Sb_ClearFlash(SerialPort& port, UpdateLog& log);
// Why a block was not written, for a record of the update.
enum class BlockFault {
  None,
  SendFailed,   // the break or the request did not go out
  NoAnswer,     // no echo, or one cut short, within the time
  BadAnswer,    // an echo that fails the frame check
  EchoDiffers,  // a whole echo whose data is not the block sent
};

// Writes block `block` (low 8 bits) from image offset (b + 35) * 1024 and
// verifies the logger's echo. sendBreak nonzero: break byte and 100 ms first.
// 0: written and verified. -1: any failure, and `fault` (may be null) says which.
int Sb_WriteFlash(SerialPort& port, const FirmwareImage& image, int block, int sendBreak,
                  UpdateLog& log, BlockFault* fault = nullptr);

// Image offset of a block: (b + 35) * 1024 with b the block's low 8 bits.
constexpr std::uint32_t BlockOffset(int block) {
  return (static_cast<std::uint32_t>(block & 0xFF) + 35u) * 1024u;
}

}  // namespace qmd
