/*
 * Works out which folder `qmd318 update` takes its package from and what to tell the user when
 * that folder has no control file. FindUpdateFolder asks ProgramFolderFor with the --dir option
 * and the installed flag, falls back to the executable's folder, and then checks for the control
 * file. UpdateFolderHint turns the resulting flag into a message. UpdateFolderHere runs the same
 * choice for the running copy, using CurrentFolder.
 */
#include "cli/update_folder.h"

#include <filesystem>
#include <system_error>

#include "base/executable_path.h"
#include "base/paths.h"
#include "cli/words.h"
#include "link/program_folder.h"
#include "update/control_settings.h"

namespace qmd::cli {

UpdateFolder FindUpdateFolder(const std::optional<std::string>& dirOption, bool installed,
                              const std::string& executableDir, const std::string& currentDir) {
  const ProgramFolderRequest request{dirOption, std::nullopt, installed};
  UpdateFolder folder;
  folder.installed = installed;
  // When ProgramFolderFor gives no folder, the executable's own folder is used.
  folder.path = ProgramFolderFor(request, [&currentDir] { return currentDir; })
                    .value_or(executableDir);
  // A folder named with --dir is never checked here, so controlFileMissing stays false for it.
  if (dirOption) return folder;
  std::error_code error;
  // The error_code overload does not throw; a check that fails counts as a missing control file.
  if (std::filesystem::exists(JoinPath(folder.path, kControlFileName), error)) return folder;
  folder.controlFileMissing = true;
  return folder;
}

std::string UpdateFolderHint(const UpdateFolder& folder) {
  if (!folder.controlFileMissing) return {};
  // An installed copy's hint names the file and the folder apart, while a portable copy's hint
  // names the joined path.
  if (folder.installed) return Say(Word::NoControlFileHere, {kControlFileName, folder.path});
  return Say(Word::NoControlFile, {JoinPath(folder.path, kControlFileName)});
}

std::string CurrentFolder() {
  std::error_code noCurrentDir;
  const std::filesystem::path current = std::filesystem::current_path(noCurrentDir);
  // If the current folder cannot be read, for example because it was removed, "." is used instead.
  return noCurrentDir ? std::string(".") : current.string();
}

std::string UpdateFolderHere() {
  return FindUpdateFolder(std::nullopt, IsInstalledCopy(GetProgramDir()), GetProgramDir(),
                          CurrentFolder())
      .path;
}

}  // namespace qmd::cli
