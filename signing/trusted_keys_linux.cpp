/*
 * Chooses the trusted-key folders on Linux and lists a folder's entries through std::filesystem.
 */
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "base/executable_path.h"
#include "base/paths.h"
#include "signing/trusted_keys.h"

namespace qmd {

std::vector<std::string> TrustedKeyFolders(std::string_view executableDir) {
  // The administrator's folder first; a package of the distribution may ship the other.
  if (IsInstalledCopy(executableDir)) {
    // The two macros are string literals, joined with the suffix at compile time.
    return {QMD_INSTALL_SYSCONFDIR "/qmd318-updater/trusted-keys",
            QMD_INSTALL_DATADIR "/qmd318-updater/trusted-keys"};
  }
  return {JoinPath(std::string(executableDir), kTrustedKeysFolderName)};
}

std::vector<std::string> FilesInFolder(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  // An error opening the folder, or one met while iterating, ends the listing; the names found
  // until then are still returned. Subfolder names are listed as well, and the result is sorted
  // byte-wise.
  for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
       entry.increment(error)) {
    names.push_back(entry->path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace qmd
