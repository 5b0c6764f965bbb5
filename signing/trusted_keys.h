#pragma once
// The public keys this machine trusts to sign update packages. They come from
// the machine's own folders, never from a package.

#include <string>
#include <string_view>
#include <vector>

#include "signing/minisign.h"

namespace qmd {

inline constexpr const char* kTrustedKeysFolderName = "trusted-keys";

// Where the copy of the programs in `executableDir` finds its trusted keys:
// for an installed Linux copy the system's configuration and data folders, for
// a portable copy (every Windows one) the folder trusted-keys beside it.
std::vector<std::string> TrustedKeyFolders(std::string_view executableDir);

// The names of the files directly in `folder` (UTF-8), sorted; none when it
// cannot be listed.
std::vector<std::string> FilesInFolder(const std::string& folder);

struct TrustedKey {
  MinisignPublicKey key;
  std::string file;  // where it was read, for the log
};

// Every "*.pub" of `folders` that reads as a minisign public key. A file that
// does not is skipped and named in `skipped` (may be null).
std::vector<TrustedKey> LoadTrustedKeys(const std::vector<std::string>& folders,
                                        std::vector<std::string>* skipped = nullptr);

}  // namespace qmd
