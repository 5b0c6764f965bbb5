#pragma once
// The update package's signature, checked before any port is opened: the
// files are read once, and what was checked is what the update converts and
// sends.

#include <memory>
#include <string>
#include <vector>

#include "signing/package_check.h"
#include "update/control_settings.h"

namespace qmd {

struct PreparedFirmware;

// What the machine trusts; the front end fills it once.
struct PackageTrust {
  std::vector<std::string> keyFolders;  // where trusted keys lie; none: no key trusted
  SequenceFloor* floor = nullptr;       // null: none kept; raised after a completed update
  bool allowDowngrade = false;
};

// The folders of this copy of the programs (TrustedKeyFolders of its own folder).
PackageTrust MachineTrust();

// A package folder read once: its files' bytes and the control file's settings.
struct UpdatePackage {
  std::string folder;  // where it was read
  PackageFiles files;
  ControlSettings settings;
  bool controlUsable = false;  // ReadControlBytes gave 0
};

UpdatePackage ReadUpdatePackage(const std::string& packageDir);

// The policy over `package`, with the keys of `trust` (never from the package's folder).
PackageVerdict CheckUpdatePackage(const UpdatePackage& package, const PackageTrust& trust);

// Whether the package folder holds a manifest and its signature (no key trusted:
// the status without reading them).
PackageVerdict UncheckedStatus(const std::string& packageDir);

// The firmware of `package` converted from the bytes that were checked.
std::shared_ptr<const PreparedFirmware> PrepareCheckedFirmware(const UpdatePackage& package);

// "signed by key 5A1D… (Norvale release key), sequence 12", "unsigned", or the
// check that failed: the terminal's status line and the log's, in English.
std::string PackageStatusLine(const PackageVerdict& verdict);

// The status as the report records and the history keep it: a word, then
// what is known as name=value ("valid key=5A1D2C3B4E5F6071 sequence=12",
// "older_sequence key=... sequence=11 floor=12", "unsigned").
std::string SignatureRecord(const PackageVerdict& verdict);

// The refusal's box in the texts' language; its catalogue number in `number`.
std::string PackageRefusalText(const PackageVerdict& verdict, std::uint16_t& number);

}  // namespace qmd
