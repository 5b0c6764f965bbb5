/*
 * Turns Comm_Open-style line parameters into a termios structure. Baud rate and byte size go
 * through lookups whose failure ends the call before tio is touched. Then the structure is made
 * raw, flow control and parity bits are cleared, and parity, stop bits and non-blocking reads are
 * set from the arguments.
 */
#include "link/line_settings_posix.h"

#include <algorithm>
#include <iterator>
#include <optional>

namespace qmd {
namespace {

struct BaudEntry {
  std::uint32_t rate;
  speed_t speed;
};

// Only these exact rates map; any other value, such as 14400, makes SpeedOf return nothing and
// ApplyLineSettings return false.
constexpr BaudEntry kBaudRates[] = {
    {50, B50},         {75, B75},           {110, B110},         {134, B134},
    {150, B150},       {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},     {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},     {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200}, {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000}, {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
};

std::optional<speed_t> SpeedOf(std::uint32_t baudRate) {
  const auto* entry = std::find_if(std::begin(kBaudRates), std::end(kBaudRates),
                                   [&](const BaudEntry& e) { return e.rate == baudRate; });
  if (entry == std::end(kBaudRates)) return std::nullopt;
  return entry->speed;
}

std::optional<tcflag_t> CharacterSizeOf(std::uint8_t byteSize) {
  switch (byteSize) {
    case 5: return CS5;
    case 6: return CS6;
    case 7: return CS7;
    case 8: return CS8;
    default: return std::nullopt;
  }
}

}  // namespace

bool ApplyLineSettings(termios& tio, std::uint32_t baudRate, std::uint8_t parity,
                       std::uint8_t stopBits, std::uint8_t byteSize) {
  const std::optional<speed_t> speed = SpeedOf(baudRate);
  const std::optional<tcflag_t> size = CharacterSizeOf(byteSize);
  if (!speed || !size) return false;

  // Saved before the bits are cleared below, so that a parity code above 3 can put them back
  // unchanged instead of choosing a parity.
  const tcflag_t keptParityControl = tio.c_cflag & (PARENB | PARODD | CMSPAR);
  const tcflag_t keptParityCheck = tio.c_iflag & INPCK;
  cfmakeraw(&tio);
  tio.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK);
  tio.c_cflag &= ~(CRTSCTS | CSIZE | PARENB | PARODD | CMSPAR);
  tio.c_cflag |= CLOCAL | CREAD | *size;
  switch (parity) {
    case 0: break;
    // 1 is odd, 2 is even, 3 is mark: CMSPAR fixes the parity bit, and with PARODD it is always
    // set.
    case 1: tio.c_cflag |= PARENB | PARODD; tio.c_iflag |= INPCK; break;
    case 2: tio.c_cflag |= PARENB; tio.c_iflag |= INPCK; break;
    case 3: tio.c_cflag |= PARENB | PARODD | CMSPAR; tio.c_iflag |= INPCK; break;
    default: tio.c_cflag |= keptParityControl; tio.c_iflag |= keptParityCheck; break;
  }
  switch (stopBits) {
    case 0: tio.c_cflag &= ~CSTOPB; break;
    // One and a half stop bits do not exist here; two is the nearest that
    // still gives the receiver its gap.
    case 1:
    case 2: tio.c_cflag |= CSTOPB; break;
    default: break;
  }
  // With VMIN 0 and VTIME 0, read returns at once with whatever bytes are waiting, possibly none.
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  // Both directions get the same speed; false if either call fails, with tio already changed.
  return cfsetispeed(&tio, *speed) == 0 && cfsetospeed(&tio, *speed) == 0;
}

}  // namespace qmd
