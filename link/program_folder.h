#pragma once
// Which folder a front end reads the control file, firmware and log from.
//
// A portable copy keeps them beside its executable. An installed copy lives in
// a system folder (IsInstalledCopy), so it takes the folder from --dir, from a
// control file given as argument (what a file manager passes on opening
// Update318Mng.txt), or else from where the front end finds one: the dialog
// asks with the desktop's folder chooser, the terminal program takes the
// current folder.

#include <functional>
#include <optional>
#include <string>

namespace qmd {

// The installed copy's own way to find the folder; nothing when it has none
// (a cancelled chooser).
using FolderChooser = std::function<std::optional<std::string>()>;

struct ProgramFolderRequest {
  std::optional<std::string> dirOption;        // --dir DIR
  std::optional<std::string> fileArgument;     // a control file, or a folder
  bool installed = false;                      // see IsInstalledCopy
};

// The folder to use instead of the executable's, or nothing for the
// executable's own (a portable copy, or a cancelled chooser).
std::optional<std::string> ProgramFolderFor(const ProgramFolderRequest& request,
                                            const FolderChooser& chooseFolder);

}  // namespace qmd
