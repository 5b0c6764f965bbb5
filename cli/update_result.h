#pragma once
// How the terminal program tells a completed update from a failed one.

#include "base/update_log.h"

namespace qmd::cli {

// The Update command ends every completed update with this line, and no other.
inline bool UpdateCompleted(const UpdateLog& log) {
  return !log.lines().empty() && log.lines().back() == "Update completed.";
}

}  // namespace qmd::cli
