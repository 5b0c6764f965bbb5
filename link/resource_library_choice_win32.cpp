#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "base/file_open.h"
#include "link/resource_library_choice.h"

namespace qmd {

// Windows keeps the user's language in the system, not in the environment:
// the language of the user interface.
UserLanguage CurrentUserLanguage() {
  const LANGID language = GetUserDefaultUILanguage();
  char setting[64];
  std::snprintf(setting, sizeof setting, "user interface language 0x%04X", unsigned{language});
  const bool japanese = PRIMARYLANGID(language) == LANG_JAPANESE;
  return {japanese, std::string(setting) + (japanese ? " is Japanese" : " is not Japanese")};
}

// qmd318.exe finds the English library in the zip's english folder beside it;
// the dialog keeps to the library beside it and the built-in resources.
std::optional<std::string> EnglishLibraryFor(LibraryProgram program, bool,
                                             const std::string& programDir) {
  if (program == LibraryProgram::Dialog || programDir.empty()) return std::nullopt;
  return programDir + "\\english\\QMD318UpdateRes.dll";
}

bool LibraryFileExists(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(PathFromUtf8(path), error);
}

}  // namespace qmd
