#pragma once
// Who runs the program and on which machine, as records name them.

#include <string>

namespace qmd {

// The machine's host name; empty when the system does not say.
std::string HostName();
// The login name of the user running the program; empty when not known.
std::string UserName();
// A random id for a record or a run: 32 hex digits (128 bits), as a UUID
// version 4 is laid out ("8-4-4-4-12").
std::string RandomId();

}  // namespace qmd
