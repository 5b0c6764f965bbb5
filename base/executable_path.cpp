/*
 * Splits the executable's path at its last separator: the part before gives the program folder,
 * and the part after, less its last extension, gives the application name.
 */
#include "base/executable_path.h"

namespace qmd {

std::string ProgramDirOf(std::string_view executablePath) {
  const auto separator = executablePath.find_last_of(PathSeparators());
  if (separator == std::string_view::npos) return std::string(executablePath);
  return std::string(executablePath.substr(0, separator));
}

std::string ApplicationNameOf(std::string_view executablePath) {
  std::string_view name = executablePath;
  if (const auto separator = name.find_last_of(PathSeparators());
      separator != std::string_view::npos) {
    name.remove_prefix(separator + 1);
  }
  // dot > 0 keeps a name whose only dot leads, such as ".updater", whole; "updater.exe" gives
  // "updater".
  if (const auto dot = name.rfind('.'); dot != std::string_view::npos && dot > 0) {
    name = name.substr(0, dot);
  }
  return std::string(name);
}

std::string GetProgramDir() {
  const std::string path = ExecutablePath();
  return path.empty() ? std::string() : ProgramDirOf(path);
}

}  // namespace qmd
