#pragma once
// Update318Pkg.json: what a package's maker vouches for, by signing it. The
// model, the control file's "#PV" label, a sequence number the maker raises
// with each release, and the SHA-256 of each file of the package.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "signing/digest.h"

namespace qmd {

inline constexpr const char* kManifestFileName = "Update318Pkg.json";
inline constexpr const char* kManifestSignatureFileName = "Update318Pkg.json.minisig";
inline constexpr const char* kManifestFormat = "qmd318-update-package";
inline constexpr int kManifestVersion = 1;
inline constexpr const char* kPackageModel = "QMD-318";
// Far beyond any manifest; a larger file is refused unread.
inline constexpr std::size_t kMaxManifestSize = 64 * 1024;

struct ManifestFile {
  std::string name;  // as the package names it: the control file's "#FN" for the firmware
  Sha256 sha256{};
};

struct PackageManifest {
  std::string model = kPackageModel;
  std::string versionLabel;  // the control file's "#PV"
  std::uint64_t sequence = 0;
  ManifestFile control;
  ManifestFile firmware;
  std::optional<ManifestFile> library;  // the resource library, when the package has one
};

// The manifest's JSON, two-space indented, with a final line end.
std::string WriteManifest(const PackageManifest& manifest);

// Nothing unless `text` is a manifest of this format and version with every
// field present and of its type (hashes: 64 hex digits; sequence: 0 to 2^53).
std::optional<PackageManifest> ParseManifest(std::string_view text);

}  // namespace qmd
