#include "base/paths.h"

#include <filesystem>

namespace qmd {

// The system's own separator, so that paths in messages read as the system writes them.
std::string JoinPath(const std::string& directory, const std::string& name) {
  return directory + static_cast<char>(std::filesystem::path::preferred_separator) + name;
}

}  // namespace qmd
