/*
 * Splits an executable path at its last '/': what comes before is the program directory, and what
 * comes after, minus its last extension, is the name.
 */
#include "app/program_dir.h"

namespace qmd {

std::string ProgramDirOf(std::string_view executablePath) {
  const auto slash = executablePath.rfind('/');
  if (slash == std::string_view::npos) return std::string(executablePath);
  return std::string(executablePath.substr(0, slash));
}

std::string ApplicationNameOf(std::string_view executablePath) {
  std::string_view name = executablePath;
  if (const auto slash = name.rfind('/'); slash != std::string_view::npos) {
    name.remove_prefix(slash + 1);
  }
  // The `dot > 0` test keeps ".updater" whole, while "/a/b.tar.gz" gives "b.tar".
  if (const auto dot = name.rfind('.'); dot != std::string_view::npos && dot > 0) {
    name = name.substr(0, dot);
  }
  return std::string(name);
}

std::string GetProgramDir() { return ProgramDirOf(ExecutablePath()); }

}  // namespace qmd
