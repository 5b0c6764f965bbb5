#pragma once
// The logger's frame: SOH, command, parameter/status, 16-bit length, data,
// 16-bit checksum (sum of every byte before it, modulo 65536), little-endian.

#include <cstddef>
#include <cstdint>
#include <span>

#include "base/update_log.h"

namespace qmd {

inline constexpr std::uint8_t kSoh = 0x01;
inline constexpr std::uint8_t kAck = 0x06;
inline constexpr std::uint8_t kNak = 0x15;
inline constexpr std::uint8_t kRecording = 0x09;
inline constexpr std::uint8_t kBreakByte = 0x00;

inline constexpr std::uint8_t kCmdIdentify = 0x35;
inline constexpr std::uint8_t kCmdCheckMode = 0x70;
inline constexpr std::uint8_t kCmdOtherMode = 0x71;
inline constexpr std::uint8_t kCmdStopRecording = 0x32;
inline constexpr std::uint8_t kCmdFlash = 0xC5;  // erase without data, block write with

inline constexpr std::size_t kFrameOverhead = 7;
inline constexpr std::size_t kBlockSize = 1024;
inline constexpr std::size_t kBlockFrameSize = kBlockSize + kFrameOverhead;  // 1031
inline constexpr int kFirstBlock = 1;
inline constexpr int kLastBlock = 60;

// Sum of the bytes modulo 65536.
std::uint16_t FrameChecksum(std::span<const std::uint8_t> bytes);

// Builds a frame into `out` (which must hold data.size() + 7 bytes) and
// returns its length.
std::size_t BuildFrame(std::uint8_t command, std::uint8_t parameter,
                       std::span<const std::uint8_t> data, std::span<std::uint8_t> out);

// Validates a response frame of `receivedCount` bytes against the command that
// was sent. 0: a valid ACK frame. -1 SOH, -2 command mismatch, -3 NAK,
// -4 recording, -5 other status, -6 length, -7 checksum; each failure adds its
// one "Sb_CheckRecvData: ..." line to `log`.
int Sb_CheckRecvData(std::span<const std::uint8_t> frame, int receivedCount,
                     std::uint8_t expectedCommand, UpdateLog& log);

}  // namespace qmd
