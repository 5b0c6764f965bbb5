#pragma once
// The dialog's way to find the update package's folder when it is installed
// and told none: the desktop's folder chooser (the rule: link/program_folder.h).

#include <optional>
#include <string>

#include "link/program_folder.h"

namespace qmd {

// The desktop's folder chooser (QFileDialog), starting in the home folder.
std::optional<std::string> AskForProgramFolder();

}  // namespace qmd
