#pragma once
// Names of the files beside the program (or in the folder named instead).

#include <string>

namespace qmd {

// directory + the system's separator + name, the way every file beside the program is named.
std::string JoinPath(const std::string& directory, const std::string& name);

}  // namespace qmd
