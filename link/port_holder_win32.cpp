#include "link/port_holder.h"

namespace qmd {

// Windows does not tell who holds a COM port, and its ports have no group to join.
std::string PortHolder(const std::string&) { return {}; }

std::string PortGroup(const std::string&) { return {}; }

}  // namespace qmd
