#pragma once
// What the emulated logger saw, as text for scripts and people:
//   commands: 35 70 c5 c5        command codes of the frames, in order (hex)
//   blocks: 60 59                block numbers written, in order
//   break gaps ms: 100 101 -     per break byte, the pause before the next
//                                frame ("-" when no frame followed)
//   bad checksums: 0
//   garbage bytes: 0

#include <string>

#include "sim/logger_model.h"

namespace qmd {

std::string FormatSummary(const LoggerModel& model);

}  // namespace qmd
