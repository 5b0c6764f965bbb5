#pragma once
// The information box after "not connected" when the logger was there but
// its port would not open: which port, why, and what to do about it.

#include <string>
#include <vector>

#include "link/port_discovery.h"

namespace qmd {

// One paragraph per refused port, in the texts of the active resources;
// empty when `refused` is.
std::string RefusedPortsText(const std::vector<PortProbe>& refused);

}  // namespace qmd
