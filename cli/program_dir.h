#pragma once
// The directory of the running executable: where the control file lives.

#include <string>

namespace qmd::cli {

// Empty when the executable's path cannot be read.
std::string ExecutableDirectory();

}  // namespace qmd::cli
