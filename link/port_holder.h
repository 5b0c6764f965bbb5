#pragma once
// Who keeps a logger port from opening, and which group may open it: what a
// person needs to hear about a port that is there but refused.

#include <string>

namespace qmd {

// "minicom, pid 4242": the first process that has `devicePath` open, as far
// as the system lets this user see; empty when none is seen (always on
// Windows, which does not tell).
std::string PortHolder(const std::string& devicePath);

// The group that owns the device node ("dialout" on Debian); empty when
// joining it is no advice (root's group, none, or Windows).
std::string PortGroup(const std::string& devicePath);

}  // namespace qmd
