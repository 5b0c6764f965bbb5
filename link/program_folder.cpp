#include "link/program_folder.h"

#include <filesystem>
#include <system_error>

namespace qmd {
namespace {

namespace fs = std::filesystem;

// A folder stands for itself; anything else (the control file, or a file that
// is not there yet) for the folder that holds it.
std::string FolderOfArgument(const std::string& argument) {
  std::error_code error;
  const fs::path path = fs::absolute(argument, error);
  if (error) return argument;
  if (fs::is_directory(path, error)) return path.lexically_normal().string();
  return path.parent_path().lexically_normal().string();
}

}  // namespace

std::optional<std::string> ProgramFolderFor(const ProgramFolderRequest& request,
                                            const FolderChooser& chooseFolder) {
  if (request.dirOption) return request.dirOption;
  if (request.fileArgument) return FolderOfArgument(*request.fileArgument);
  if (request.installed && chooseFolder) return chooseFolder();
  return std::nullopt;
}

}  // namespace qmd
