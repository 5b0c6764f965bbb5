#pragma once
// Finding the serial port of the one connected logger by its USB IDs.

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "link/serial_port.h"

namespace qmd {

inline constexpr std::uint16_t kLoggerVendorId = 0x1209;
inline constexpr std::uint16_t kLoggerProductId = 0x0318;

// "1209-0318": vendor and product ID, four lower-case hex digits each.
std::string LoggerIdText();

// Flag i set: port number i + 1 is recorded for an instance of the device.
using PortMarks = std::array<std::uint8_t, 256>;

// Clears the marks, then marks every port recorded for the device with this ID
// text. 0: the device's records were read (also when they give no port);
// -2: malformed ID text; -3: no device with these IDs is known.
int Usb_FindPorts(const std::string& idText, PortMarks& portMarks);

// Where a logger port's USB device sits, and which device it is now.
struct UsbPortDetails {
  std::uint16_t portNumber = 0;
  std::string location;  // "1-1.3.2" on Linux; empty: not known
  std::string serial;    // the USB serial number; empty: none
  // Changes when a device is plugged in again ("bus:device" on Linux); empty: not known.
  std::string deviceId;
};

// The details of every port recorded for the device with this ID text, in port order.
std::vector<UsbPortDetails> Usb_PortDetails(const std::string& idText);

// What the probe of one marked port found.
struct PortProbe {
  std::uint16_t portNumber = 0;
  int result = kCommOpenFailed;  // of Comm_OpenDevice
  AccessRefusal refusal = AccessRefusal::None;
};

// What one look at the system found.
struct LoggerPortScan {
  int result = 0;            // Usb_FindPorts: 0, or -2/-3 when nothing could be read
  std::vector<int> marked;   // ports recorded for the logger, ascending
  std::vector<int> free;     // the marked ports that opened, ascending
  std::vector<PortProbe> probes;  // each port probed, in port order
  std::vector<UsbPortDetails> details;  // of the marked ports, where the system tells them
};

// Marks the logger's ports, then probes each marked port not in `skip` (open,
// then close at once). Ports in `skip` are listed as marked but never opened,
// so that a port in use by this program is left alone.
LoggerPortScan ScanLoggerPorts(const LinkServices& services, const std::set<int>& skip = {});

// What a search for the one logger gives instead of a port number.
inline constexpr int kNoLogger = -1;        // none opened, or the records could not be read
inline constexpr int kSeveralLoggers = -2;  // more than one opened

// The port of the one logger that opened in `scan`; kNoLogger when none did or
// the records could not be read; kSeveralLoggers when several did.
int SingleLoggerPort(const LoggerPortScan& scan);

// Probes every marked port (open, then close at once).
// Returns the port number (1-256) of the single logger that opens; kNoLogger
// when none opens or the records cannot be read; kSeveralLoggers when more
// than one opens.
int FindDevicePort(const LinkServices& services);
// The same search for the device with this ID text (tests use IDs of their own).
int FindDevicePort(const LinkServices& services, const std::string& idText);

// As above, and tells what each probe found, in port order.
int FindDevicePort(const LinkServices& services, std::vector<PortProbe>& probes);

}  // namespace qmd
