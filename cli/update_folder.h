#pragma once
// The update package's folder of `qmd318 update`: --dir; for an installed copy,
// which lives in a system folder, the current folder (cd into the package and
// run it); for a portable copy, its own folder.

#include <optional>
#include <string>

namespace qmd::cli {

struct UpdateFolder {
  std::string path;
  bool installed = false;
  // No control file in `path`, and --dir was not given.
  bool controlFileMissing = false;
};

UpdateFolder FindUpdateFolder(const std::optional<std::string>& dirOption, bool installed,
                              const std::string& executableDir, const std::string& currentDir);

// What to do about a missing control file, for the end of a failed run, in
// the words of the resource library in use; empty when there is nothing to say.
std::string UpdateFolderHint(const UpdateFolder& folder);

// The current folder; "." when it cannot be told (removed meanwhile).
std::string CurrentFolder();

// The folder `qmd318 update` without --dir would take, for this copy and the
// current folder.
std::string UpdateFolderHere();

}  // namespace qmd::cli
