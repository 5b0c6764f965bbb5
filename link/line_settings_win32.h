#pragma once
// The DCB of an open port, apart from the open itself so that the settings
// can be checked on a plain structure.

#include <windows.h>

#include <cstdint>

namespace qmd {

// Baud rate, parity (with its checking switch), stop bits and byte size as
// Comm_Open takes them; binary transfer with no flow control, no NUL
// stripping and no abort on errors, so that every byte value passes and a
// line left in handshake mode by another program cannot stall a write.
// The port rejects what it cannot do when the DCB is applied.
void ApplyLineSettings(DCB& dcb, std::uint32_t baudRate, std::uint8_t parity,
                       std::uint8_t stopBits, std::uint8_t byteSize);

}  // namespace qmd
