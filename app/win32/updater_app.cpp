#include "app/win32/updater_app.h"

#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <string>

#include "app/win32/updater_dialog.h"
#include "link/executable_path.h"
#include "resources/dialog_template.h"
#include "resources/resource_source.h"
#include "update/control_settings.h"

namespace qmd {

int RunUpdaterApp() {
  const std::string executable = ExecutablePath();
  bool fromLibrary = false;
  if (!executable.empty()) {
    // By full path and as data: no code from the file ever runs.
    const std::string path = JoinPath(ProgramDirOf(executable), kResourceLibraryName);
    ResourceLibrary library = LoadResourceLibrary(path);
    if (!library.problem.empty()) {
      std::fprintf(stderr, "%s: %s; using the built-in resources\n", path.c_str(),
                   library.problem.c_str());
    }
    if (library.source) {
      SetActiveResources(std::move(library.source));
      fromLibrary = true;
    }
  }

  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);

  // Without its template the dialog cannot be made: the program just ends.
  // A template that does not read whole is not handed to the system either.
  const auto templateBytes = ActiveResources().Find(ResourceType::Dialog, kDialogLayoutId);
  if (!templateBytes || !ParseDialogTemplate(*templateBytes)) {
    if (fromLibrary) {
      std::fprintf(stderr, "%s has no readable dialog 102; no window to show\n",
                   kResourceLibraryName);
    }
    return 0;
  }

  UpdaterState state;
  UpdaterDialog dialog(state, executable.empty() ? std::string("qmd318-updater")
                                                 : ApplicationNameOf(executable));
  dialog.DoModal(*templateBytes);
  return 0;
}

}  // namespace qmd
