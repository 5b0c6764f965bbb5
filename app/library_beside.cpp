/*
 * Reads the resource library the program starts with. A choice with no path means the built-in
 * resources. A library that fails to read is noted on standard error, and the choice is turned
 * into the built-in one by BuiltinInstead. LoadLibraryBeside looks only in the executable's
 * directory and reuses the same loading.
 */
#include "app/library_beside.h"

#include <cstdio>

#include "base/executable_path.h"
#include "base/paths.h"
#include "resources/dialog_template.h"

namespace qmd {

ChosenLibrary LoadChosenLibrary(LibraryChoice choice) {
  if (!choice.path) return {nullptr, std::move(choice)};
  ResourceLibrary library = LoadUsableResourceLibrary(*choice.path);
  if (!library.source) {
    // Gives the standard-error note a reason even when the loader left none.
    if (library.problem.empty()) library.problem = "not there";
    std::fprintf(stderr, "%s: %s; using the built-in resources\n", choice.path->c_str(),
                 library.problem.c_str());
    return {nullptr, BuiltinInstead(choice, library.problem)};
  }
  return {std::move(library.source), std::move(choice)};
}

std::unique_ptr<ResourceSource> LoadLibraryBeside(const std::string& executablePath) {
  if (executablePath.empty()) return nullptr;
  const std::string path = JoinPath(ProgramDirOf(executablePath), kResourceLibraryName);
  // A missing file returns null silently; only a file that is there but does not read is noted.
  if (!LibraryFileExists(path)) return nullptr;
  return LoadChosenLibrary({path, LibraryOrigin::BesideProgram, "beside the program"}).source;
}

bool ActiveResourcesHaveDialog(bool fromLibrary) {
  if (LoadDialogTemplate(ActiveResources(), kDialogLayoutId)) return true;
  // Built-in resources lacking the dialog fail silently.
  if (fromLibrary) {
    std::fprintf(stderr,
                 "%s has no readable dialog 102 (a template of at most %d controls); "
                 "no window to show\n",
                 kResourceLibraryName, int{kMaxDialogControls});
  }
  return false;
}

}  // namespace qmd
