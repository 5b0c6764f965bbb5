#include "base/paths.h"

#include <filesystem>

namespace qmd {

// The system's own separator, so that paths in messages read as the system writes them.
std::string JoinPath(const std::string& directory, const std::string& name) {
  return directory + static_cast<char>(std::filesystem::path::preferred_separator) + name;
}

bool NameSameFile(const std::string& a, const std::string& b) {
  namespace fs = std::filesystem;
  const auto resolved = [](const std::string& name, std::error_code& error) {
    const fs::path path = fs::absolute(fs::path(std::u8string(name.begin(), name.end())), error);
    return error ? path : fs::weakly_canonical(path, error);
  };
  std::error_code errorA, errorB, same;
  const fs::path pathA = resolved(a, errorA);
  const fs::path pathB = resolved(b, errorB);
  if (fs::equivalent(pathA, pathB, same)) return true;
  return !errorA && !errorB && pathA.lexically_normal() == pathB.lexically_normal();
}

}  // namespace qmd
