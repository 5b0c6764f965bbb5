#include "app/library_beside.h"

#include <cstdio>

#include "link/executable_path.h"
#include "resources/dialog_template.h"
#include "update/control_settings.h"

namespace qmd {

std::unique_ptr<ResourceSource> LoadLibraryBeside(const std::string& executablePath) {
  if (executablePath.empty()) return nullptr;
  const std::string path = JoinPath(ProgramDirOf(executablePath), kResourceLibraryName);
  ResourceLibrary library = LoadResourceLibrary(path);
  if (!library.problem.empty()) {
    std::fprintf(stderr, "%s: %s; using the built-in resources\n", path.c_str(),
                 library.problem.c_str());
  }
  return std::move(library.source);
}

bool ActiveResourcesHaveDialog(bool fromLibrary) {
  if (LoadDialogTemplate(ActiveResources(), kDialogLayoutId)) return true;
  if (fromLibrary) {
    std::fprintf(stderr, "%s has no readable dialog 102; no window to show\n",
                 kResourceLibraryName);
  }
  return false;
}

}  // namespace qmd
