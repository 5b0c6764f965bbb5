#include <unistd.h>

#include <array>
#include <climits>
#include <filesystem>
#include <system_error>

#include "base/executable_path.h"

namespace qmd {

std::string ExecutablePath() {
  std::array<char, PATH_MAX> buffer{};
  const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
  // A full buffer may hold a truncated path: better none than a wrong one.
  if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size()) return {};
  return std::string(buffer.data(), static_cast<std::size_t>(length));
}

// A backslash is an ordinary character in a Linux file name.
std::string_view PathSeparators() { return "/"; }

bool IsInstalledCopy(std::string_view executableDir) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path installed = fs::weakly_canonical(QMD_INSTALL_BINDIR, error);
  if (error || executableDir.empty()) return false;
  const fs::path here = fs::weakly_canonical(fs::path(executableDir), error);
  return !error && here == installed;
}

}  // namespace qmd
