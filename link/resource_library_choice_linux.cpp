#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "link/resource_library_choice.h"

namespace qmd {

UserLanguage CurrentUserLanguage() {
  return UserLanguageFromLocale(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"),
                                std::getenv("LANG"));
}

// The package installs it under the prefix's data folder. A portable dialog
// keeps to the library beside it; the terminal program takes the installed
// English library wherever it runs from.
std::optional<std::string> EnglishLibraryFor(LibraryProgram program, bool installed,
                                             const std::string&) {
  if (program == LibraryProgram::Dialog && !installed) return std::nullopt;
  return std::string(QMD_INSTALL_DATADIR "/qmd318-updater/english/QMD318UpdateRes.dll");
}

bool LibraryFileExists(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(path, error);
}

}  // namespace qmd
