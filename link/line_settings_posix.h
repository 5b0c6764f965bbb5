#pragma once
// The termios settings of an open port, apart from the open itself so that
// they can be checked on a plain termios structure.

#include <termios.h>

#include <cstdint>

namespace qmd {

// Raw bytes both ways, no flow control, reads that return at once; baud rate,
// parity, stop bits and byte size as Comm_Open takes them. False when the
// baud rate or byte size has no termios counterpart; `tio` is then unusable.
bool ApplyLineSettings(termios& tio, std::uint32_t baudRate, std::uint8_t parity,
                       std::uint8_t stopBits, std::uint8_t byteSize);

}  // namespace qmd
