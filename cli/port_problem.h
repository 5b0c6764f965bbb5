#pragma once
// Plain words for a logger port that is there but does not open: who holds a
// busy port, and how a user gets the right to open a port they may not.

#include <cstdint>
#include <string>

#include "link/port_holder.h"
#include "link/serial_port.h"

namespace qmd::cli {

// The state column of `qmd318 ports`: "free", "busy: held by another
// program (NAME, pid N)", "permission denied" or "cannot be opened".
std::string PortStateText(int openResult, AccessRefusal refusal, const std::string& devicePath);

// What to do about a refused port, a few lines ending in a newline; empty
// for other results.
std::string PortProblemHint(std::uint16_t portNumber, const std::string& devicePath,
                            AccessRefusal refusal);

}  // namespace qmd::cli
