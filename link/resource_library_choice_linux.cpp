#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "link/resource_library_choice.h"

namespace qmd {

UserLanguage CurrentUserLanguage() {
  return UserLanguageFromLocale(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"),
                                std::getenv("LANG"));
}

namespace {

// Whether `folder` lies in the build tree this program was built in.
bool InBuildTree(const std::string& folder) {
  if (folder.empty()) return false;
  std::error_code error;
  const std::filesystem::path tree = std::filesystem::canonical(QMD_BUILD_TREE, error);
  if (error) return false;
  const std::filesystem::path here = std::filesystem::weakly_canonical(folder, error);
  if (error) return false;
  const std::filesystem::path relative = here.lexically_relative(tree);
  return !relative.empty() && *relative.begin() != "..";
}

}  // namespace

// The package installs it under the prefix's data folder. A portable dialog
// keeps to the library beside it; the terminal program takes the installed
// English library wherever it runs from, but the one of its own build while it
// runs from the build tree (the prefix is empty until the build is installed).
std::optional<std::string> EnglishLibraryFor(LibraryProgram program, bool installed,
                                             const std::string& programDir) {
  if (program == LibraryProgram::Dialog && !installed) return std::nullopt;
  if (!installed && InBuildTree(programDir)) return std::string(QMD_BUILD_ENGLISH_LIBRARY);
  return std::string(QMD_INSTALL_DATADIR "/qmd318-updater/english/QMD318UpdateRes.dll");
}

bool LibraryFileExists(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(path, error);
}

}  // namespace qmd
