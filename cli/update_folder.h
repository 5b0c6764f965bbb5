#pragma once
// The update package's folder of `qmd318 update`: --dir; for an installed copy,
// which lives in a system folder, the current folder (cd into the package and
// run it); for a portable copy, its own folder.

#include <optional>
#include <string>

namespace qmd::cli {

struct UpdateFolder {
  std::string path;
  // Set when there is no control file in `path` and --dir was not given:
  // what to do instead, for the end of a failed run.
  std::string hint;
};

UpdateFolder FindUpdateFolder(const std::optional<std::string>& dirOption, bool installed,
                              const std::string& executableDir, const std::string& currentDir);

// The folder `qmd318 update` without --dir would take, for this copy and the
// current folder.
std::string UpdateFolderHere();

}  // namespace qmd::cli
