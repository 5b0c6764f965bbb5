#include "app/win32/updater_app.h"

#include <windows.h>
#include <commctrl.h>

#include <memory>
#include <string>

#include "app/library_beside.h"
#include "app/win32/updater_dialog.h"
#include "base/executable_path.h"
#include "resources/resource_source.h"

namespace qmd {

int RunUpdaterApp() {
  const std::string executable = ExecutablePath();
  // By full path and as data: no code from the file ever runs.
  std::unique_ptr<ResourceSource> library = LoadLibraryBeside(executable);
  const bool fromLibrary = library != nullptr;
  if (fromLibrary) SetActiveResources(std::move(library));

  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);

  // Without its template the dialog cannot be made: the program just ends.
  // A template that does not read whole is not handed to the system either.
  if (!ActiveResourcesHaveDialog(fromLibrary)) return 0;
  const auto templateBytes = ActiveResources().Find(ResourceType::Dialog, kDialogLayoutId);
  if (!templateBytes) return 0;

  UpdaterState state;
  UpdaterDialog dialog(state, executable.empty() ? std::string("qmd318-updater")
                                                 : ApplicationNameOf(executable));
  dialog.DoModal(*templateBytes);
  return 0;
}

}  // namespace qmd
