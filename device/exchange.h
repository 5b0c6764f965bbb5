#pragma once
// The steps every device command shares: break byte, pauses, request, single read.

#include <array>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

#include "base/update_log.h"
#include "link/serial_port.h"

namespace qmd::exchange {

// The logger's timing contract: it needs these gaps between the bytes it gets.
inline constexpr std::uint32_t kAfterBreakMs = 100;
inline constexpr std::uint32_t kAfterRequestMs = 100;
inline constexpr std::uint32_t kAfterBlockMs = 1000;

// Longest answer of a preparation command plus one, so that an over-long
// reply shows as a wrong count.
inline constexpr std::size_t kAnswerBufferSize = 16;
using AnswerBuffer = std::array<std::uint8_t, kAnswerBufferSize>;

void Pause(SerialPort& port, std::uint32_t ms);

// Writes all of `bytes` in one write; true when the transport reports them all.
bool Send(SerialPort& port, std::span<const std::uint8_t> bytes);

// The break command: the single byte 0x00, written by itself, then the pause.
// Logs "<routine>: Break Command Send Error." and gives false when it fails.
bool SendBreak(SerialPort& port, const char* routine, UpdateLog& log);

// Break, a data-less request frame, the pause, then one read of up to 16 bytes.
// Gives true when exactly `expectedLength` bytes came; otherwise logs the
// routine's send or receive-length line and gives false.
bool RequestAndRead(SerialPort& port, const char* routine, std::uint8_t command,
                    int expectedLength, AnswerBuffer& answer, UpdateLog& log);

template <typename... Args>
std::string Format(const char* format, Args... args) {
  std::array<char, 128> text{};
  std::snprintf(text.data(), text.size(), format, args...);
  return text.data();
}

}  // namespace qmd::exchange
