#pragma once
// Which folder the dialog reads the control file, firmware and log from.
//
// A portable copy keeps them beside its executable. An installed copy lives in
// a system folder, so it takes the folder from --dir, from a control file given
// as argument (what a file manager passes on opening Update318Mng.txt), or else
// asks for it with the desktop's folder chooser.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qmd {

// Shows the folder chooser; the folder picked, or nothing when cancelled.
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

// Whether the executable in `executableDir` is the installed one: it lies in
// the binary folder of the prefix the program was built for.
bool IsInstalledCopy(std::string_view executableDir);

// The desktop's folder chooser (QFileDialog), starting in the home folder.
std::optional<std::string> AskForProgramFolder();

}  // namespace qmd
