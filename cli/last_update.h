#pragma once
// The one line that tells a logger's last update as the history knows it,
// in the language of the rest of the run's words.

#include <string>

#include "history/update_history.h"

namespace qmd::cli {

// "last updated 2026-12-10 14:02 with Ver 2.00: interrupted at block 31"
std::string LastUpdateLine(const LoggerLastUpdate& last);

}  // namespace qmd::cli
