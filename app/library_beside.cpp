#include "app/library_beside.h"

#include <cstdio>

#include "link/executable_path.h"
#include "resources/dialog_template.h"
#include "resources/resource_image_files.h"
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
  if (library.source) {
    const std::uint64_t imageBytes = DecodedImageBytes(*library.source);
    if (imageBytes > kDecodedImageBudget) {
      std::fprintf(stderr,
                   "%s: its pictures would take %llu MiB decoded (at most %llu MiB); "
                   "using the built-in resources\n",
                   path.c_str(), static_cast<unsigned long long>(imageBytes >> 20),
                   static_cast<unsigned long long>(kDecodedImageBudget >> 20));
      return nullptr;
    }
  }
  return std::move(library.source);
}

bool ActiveResourcesHaveDialog(bool fromLibrary) {
  if (LoadDialogTemplate(ActiveResources(), kDialogLayoutId)) return true;
  if (fromLibrary) {
    std::fprintf(stderr,
                 "%s has no readable dialog 102 (a template of at most %d controls); "
                 "no window to show\n",
                 kResourceLibraryName, int{kMaxDialogControls});
  }
  return false;
}

}  // namespace qmd
