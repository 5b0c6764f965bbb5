#pragma once
// Reading the answer to a question from the terminal.

#include <string>
#include <string_view>

#include "cli/interrupt_watch.h"

namespace qmd::cli {

// "y" or "yes" in any of the usual cases, or "はい"; blanks around it ignored.
bool IsYes(std::string_view answer);

// Reads one line from `fd` (without the newline) into `line`; end of input
// ends the line. False when Ctrl-C came (or a stop was requested) while
// waiting: the question then has no answer. `watch` may be null.
bool ReadAnswerLine(int fd, const InterruptWatch* watch, std::string& line);

}  // namespace qmd::cli
