/*
 * Maps port numbers 1-256 to Linux tty device paths and back. The first 128 numbers are ttyACM
 * devices and the next 128 are ttyUSB devices, under /dev unless QMD318_DEVDIR names another
 * folder. Parsing accepts only canonical decimal indexes, so each number has exactly one name.
 */
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <string_view>

#include "link/port_names_linux.h"
#include "link/serial_port.h"

namespace qmd {
namespace {

// Port numbers 1-128 name ttyACM0-127, 129-256 name ttyUSB0-127.
constexpr std::uint16_t kPortsPerKind = 128;
constexpr std::string_view kAcmPrefix = "ttyACM";
constexpr std::string_view kUsbPrefix = "ttyUSB";

std::string DeviceDirectory() {
  const char* dir = std::getenv("QMD318_DEVDIR");
  return dir != nullptr && *dir != '\0' ? dir : "/dev";
}

// The index of "ttyACM12" and the like; -1 for anything that is not the
// prefix followed by a plain decimal number below 128.
int IndexAfterPrefix(std::string_view name, std::string_view prefix) {
  if (!name.starts_with(prefix)) return -1;
  const std::string_view digits = name.substr(prefix.size());
  // At most three digits and no leading zero: "ttyACM00" and "ttyACM007" are rejected, so the
  // index cannot overflow and the mapping stays one-to-one.
  if (digits.empty() || digits.size() > 3) return -1;
  if (digits.size() > 1 && digits.front() == '0') return -1;
  int index = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return -1;
    index = index * 10 + (c - '0');
  }
  return index < kPortsPerKind ? index : -1;
}

}  // namespace

std::string PortDevicePath(std::uint16_t portNumber) {
  if (portNumber < 1 || portNumber > 2 * kPortsPerKind) return {};
  const bool acm = portNumber <= kPortsPerKind;
  // Example: port 130 is past 128, so the index is 130 - 128 - 1 = 1, giving ttyUSB1.
  const int index = acm ? portNumber - 1 : portNumber - kPortsPerKind - 1;
  std::string path = DeviceDirectory();
  if (path.back() != '/') path += '/';
  path += acm ? kAcmPrefix : kUsbPrefix;
  path += std::to_string(index);
  return path;
}

std::uint16_t PortNumberOfTtyName(const std::string& ttyName) {
  if (const int acm = IndexAfterPrefix(ttyName, kAcmPrefix); acm >= 0) {
    return static_cast<std::uint16_t>(acm + 1);
  }
  if (const int usb = IndexAfterPrefix(ttyName, kUsbPrefix); usb >= 0) {
    return static_cast<std::uint16_t>(usb + kPortsPerKind + 1);
  }
  return 0;
}

bool PortPathExists(const std::string& path) {
  std::error_code error;
  // The error_code overload reports a failed check as false instead of throwing.
  return std::filesystem::exists(path, error);
}

}  // namespace qmd
