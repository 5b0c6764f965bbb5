/*
 * Finds the executable's directory by reading the /proc/self/exe link; any error gives an empty
 * string.
 */
#include "cli/program_dir.h"

#include <filesystem>
#include <system_error>

namespace qmd::cli {

std::string ExecutableDirectory() {
  std::error_code error;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  return exe.parent_path().string();
}

}  // namespace qmd::cli
