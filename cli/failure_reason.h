#pragma once
// The bench summary's reason column: why one logger's update did not
// complete, in a few words, from the update's outcome.

#include <string>

#include "update/update_command.h"

namespace qmd::cli {

// "-" for a completed update; otherwise "identity error (-2)", "write
// failed at block 31/60", "busy (minicom, pid 4242)", "stopped by the
// user", ... in qmd318's words (cli/words.h). `devicePath` is the logger's
// port, to name who holds it.
std::string FailureReason(const UpdateOutcome& outcome, const std::string& devicePath);

}  // namespace qmd::cli
