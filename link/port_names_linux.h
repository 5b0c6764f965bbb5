#pragma once
// Linux only: port numbers from tty names, for discovery's walk of sysfs.

#include <cstdint>
#include <string>

namespace qmd {

// The inverse of PortDevicePath for a tty name such as "ttyACM6" (gives 7); 0
// when it maps to no port.
std::uint16_t PortNumberOfTtyName(const std::string& ttyName);

}  // namespace qmd
