#include "cli/update_folder.h"

#include <filesystem>
#include <system_error>

#include "base/executable_path.h"
#include "base/paths.h"
#include "link/program_folder.h"
#include "update/control_settings.h"

namespace qmd::cli {

UpdateFolder FindUpdateFolder(const std::optional<std::string>& dirOption, bool installed,
                              const std::string& executableDir, const std::string& currentDir) {
  const ProgramFolderRequest request{dirOption, std::nullopt, installed};
  UpdateFolder folder;
  folder.path = ProgramFolderFor(request, [&currentDir] { return currentDir; })
                    .value_or(executableDir);
  if (dirOption) return folder;
  const std::string controlFile = JoinPath(folder.path, kControlFileName);
  std::error_code error;
  if (std::filesystem::exists(controlFile, error)) return folder;
  folder.hint = installed ? "qmd318: there is no " + std::string(kControlFileName) +
                                " in the current folder " + folder.path +
                                "; run qmd318 update in the update package's folder, or name "
                                "that folder with --dir DIR"
                          : "qmd318: there is no " + controlFile +
                                "; name the update package's folder with --dir DIR";
  return folder;
}

std::string UpdateFolderHere() {
  std::error_code noCurrentDir;
  std::string currentDir = std::filesystem::current_path(noCurrentDir).string();
  if (noCurrentDir) currentDir = ".";
  return FindUpdateFolder(std::nullopt, IsInstalledCopy(GetProgramDir()), GetProgramDir(),
                          currentDir)
      .path;
}

}  // namespace qmd::cli
