/*
 * Gathers keys folder by folder in the given order, and within a folder in the sorted order of
 * FilesInFolder. CheckPackage's first match by key id follows this order.
 */
#include "signing/trusted_keys.h"

#include "base/paths.h"
#include "signing/whole_file.h"

namespace qmd {

std::vector<TrustedKey> LoadTrustedKeys(const std::vector<std::string>& folders,
                                        std::vector<std::string>* skipped) {
  std::vector<TrustedKey> keys;
  for (const std::string& folder : folders) {
    for (const std::string& name : FilesInFolder(folder)) {
      if (!name.ends_with(".pub")) continue;
      const std::string path = JoinPath(folder, name);
      // A file over the size cap reads as nothing, so it is skipped like one that does not parse.
      const auto bytes = ReadWholeFile(path, kMaxMinisignFileSize);
      const auto key = bytes ? ParseMinisignPublicKey(std::string_view(
                                   reinterpret_cast<const char*>(bytes->data()), bytes->size()))
                             : std::nullopt;
      if (key) {
        keys.push_back({*key, path});
      } else if (skipped != nullptr) {
        skipped->push_back(path);
      }
    }
  }
  return keys;
}

}  // namespace qmd
