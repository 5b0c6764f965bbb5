/*
 * Chooses the trusted-key folder on Windows and lists a folder's entries through wide-character
 * paths.
 */
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "base/paths.h"
#include "base/utf16_win32.h"
#include "signing/trusted_keys.h"

namespace qmd {

std::vector<std::string> TrustedKeyFolders(std::string_view executableDir) {
  // Every Windows copy is portable: its keys lie beside it.
  return {JoinPath(std::string(executableDir), kTrustedKeysFolderName)};
}

std::vector<std::string> FilesInFolder(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  // The UTF-8 folder name becomes a UTF-16 path, so names outside the active code page still open.
  // Each entry's name is turned back into UTF-8.
  for (std::filesystem::directory_iterator entry(std::filesystem::path(Utf16FromUtf8(folder)),
                                                 error),
       end;
       !error && entry != end; entry.increment(error)) {
    names.push_back(Utf8FromUtf16(entry->path().filename().wstring()));
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace qmd
