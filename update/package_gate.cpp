/*
 * Reads a package folder's files into memory once and checks them against a policy built from the
 * trusted keys. It then turns the resulting verdict into text: an English status line, a compact
 * record for reports and history, and the catalogue text of a refusal box. UncheckedStatus only
 * looks at whether the manifest and signature files can be opened.
 */
#include "update/package_gate.h"

#include "base/executable_path.h"
#include "base/input_file.h"
#include "base/paths.h"
#include "resources/catalogue.h"
#include "resources/resource_source.h"
#include "signing/manifest.h"
#include "signing/whole_file.h"
#include "update/update_command.h"

namespace qmd {
namespace {

bool Exists(const std::string& path) {
  std::string why;
  // Existence here means the file can be opened; the reason for a failure is discarded.
  return static_cast<bool>(OpenInputFile(path, &why));
}

std::string KeyText(const PackageVerdict& verdict) {
  return verdict.keyId ? KeyIdText(*verdict.keyId) : std::string("?");
}

const char* RoleName(PackageFileRole role) {
  switch (role) {
    case PackageFileRole::Control: return "control file";
    case PackageFileRole::Firmware: return "firmware";
    case PackageFileRole::Library: return "resource library";
  }
  // Reached only for a value outside the enumerators.
  return "file";
}

}  // namespace

PackageTrust MachineTrust() {
  PackageTrust trust;
  trust.keyFolders = TrustedKeyFolders(GetProgramDir());
  return trust;
}

UpdatePackage ReadUpdatePackage(const std::string& packageDir) {
  UpdatePackage package;
  package.folder = packageDir;
  PackageFiles& files = package.files;
  files.controlName = kControlFileName;
  // When the control file cannot be read, `controlUsable` stays false and the settings stay
  // default.
  auto control = ReadWholeFile(JoinPath(packageDir, kControlFileName), kMaxInputFileSize);
  if (control) {
    files.control = std::move(*control);
    package.controlUsable = ReadControlBytes(files.control, package.settings) == 0;
  }
  // The name is recorded even when the control file was unusable; it is empty when no "#FN" line
  // was applied.
  files.firmwareName = package.settings.firmwareFileName;
  // The firmware is read only when the control file named it and a file kind; otherwise
  // `files.firmware` keeps its default.
  if (package.controlUsable) {
    files.firmware = ReadWholeFile(JoinPath(packageDir, files.firmwareName), kMaxInputFileSize);
  }
  files.libraryName = kResourceLibraryName;
  const std::string library = JoinPath(packageDir, kResourceLibraryName);
  // The library, manifest and signature are read whatever the control file gave, each with its own
  // size cap.
  files.library = ReadWholeFile(library, kMaxInputFileSize);
  files.manifest = ReadWholeFile(JoinPath(packageDir, kManifestFileName), kMaxManifestSize);
  files.signature =
      ReadWholeFile(JoinPath(packageDir, kManifestSignatureFileName), kMaxMinisignFileSize);
  return package;
}

PackageVerdict CheckUpdatePackage(const UpdatePackage& package, const PackageTrust& trust) {
  PackagePolicy policy;
  // The keys are loaded from the trust folders on every call, never from the package folder.
  policy.trustedKeys = LoadTrustedKeys(trust.keyFolders);
  policy.floor = trust.floor;
  policy.allowDowngrade = trust.allowDowngrade;
  return CheckPackage(package.files, policy);
}

PackageVerdict UncheckedStatus(const std::string& packageDir) {
  PackageVerdict verdict;
  // Both files must open; a manifest without its signature counts as unsigned.
  const bool signed_ = Exists(JoinPath(packageDir, kManifestFileName)) &&
                       Exists(JoinPath(packageDir, kManifestSignatureFileName));
  verdict.status = signed_ ? SignatureStatus::NotChecked : SignatureStatus::Unsigned;
  return verdict;
}

std::string PackageStatusLine(const PackageVerdict& verdict) {
  // Prints "?" when the verdict has no sequence.
  const std::string sequence = verdict.sequence ? std::to_string(*verdict.sequence) : "?";
  switch (verdict.status) {
    case SignatureStatus::Unsigned: return "unsigned";
    case SignatureStatus::NotChecked: return "signed, not checked: no key is trusted here";
    case SignatureStatus::Valid:
      // When there is no history to read, the status line says that no comparison was made.
      return "signed by key " + KeyText(verdict) + " (" + verdict.trustedComment +
             "), sequence " + sequence +
             (verdict.floorUnread ? "; not compared with older ones: no history to read" : "");
    case SignatureStatus::NoSignature: return "refused: the package is not signed";
    case SignatureStatus::UntrustedKey:
      return "refused: signed by key " + KeyText(verdict) + ", which is not trusted";
    case SignatureStatus::BadSignature: return "refused: the signature is not valid";
    case SignatureStatus::BadManifest: return "refused: the signed manifest is not valid";
    case SignatureStatus::FileDiffers:
      return std::string("refused: the ") + RoleName(verdict.differing) + " " +
             verdict.differingName + " differs from the signed one";
    case SignatureStatus::OtherModel: return "refused: the package is for another model";
    case SignatureStatus::OlderSequence:
      return "refused: sequence " + sequence + " is older than " +
             (verdict.floor ? std::to_string(*verdict.floor) : std::string("?")) +
             ", already accepted";
  }
  return "unsigned";
}

std::string SignatureRecord(const PackageVerdict& verdict) {
  // Each part starts with a space, or is empty when its value is unknown, so a valid verdict with
  // key K and sequence 12 and no floor read gives "valid key=K sequence=12 floor=unread".
  const auto sequence = [&] {
    return verdict.sequence ? " sequence=" + std::to_string(*verdict.sequence) : std::string();
  };
  const auto key = [&] { return verdict.keyId ? " key=" + KeyIdText(*verdict.keyId) : std::string(); };
  switch (verdict.status) {
    case SignatureStatus::Unsigned: return "unsigned";
    case SignatureStatus::NotChecked: return "not_checked";
    case SignatureStatus::Valid:
      return "valid" + key() + sequence() + (verdict.floorUnread ? " floor=unread" : "");
    case SignatureStatus::NoSignature: return "no_signature";
    case SignatureStatus::UntrustedKey: return "untrusted_key" + key();
    case SignatureStatus::BadSignature: return "bad_signature" + key();
    case SignatureStatus::BadManifest: return "bad_manifest" + key();
    case SignatureStatus::FileDiffers:
      // Any differing role other than control or firmware is recorded as the library.
      return std::string("file_differs") + key() + sequence() + " file=" +
             (verdict.differing == PackageFileRole::Control    ? "control"
              : verdict.differing == PackageFileRole::Firmware ? "firmware"
                                                               : "library");
    case SignatureStatus::OtherModel: return "other_model" + key() + sequence();
    case SignatureStatus::OlderSequence:
      return "older_sequence" + key() + sequence() +
             (verdict.floor ? " floor=" + std::to_string(*verdict.floor) : std::string());
  }
  return "unsigned";
}

std::string PackageRefusalText(const PackageVerdict& verdict, std::uint16_t& number) {
  const std::string sequence = verdict.sequence ? std::to_string(*verdict.sequence) : "?";
  const std::string floor = verdict.floor ? std::to_string(*verdict.floor) : "?";
  switch (verdict.status) {
    case SignatureStatus::NoSignature: number = msg::kPackageNotSigned; break;
    case SignatureStatus::UntrustedKey: number = msg::kPackageKeyNotTrusted; break;
    case SignatureStatus::BadSignature: number = msg::kPackageBadSignature; break;
    case SignatureStatus::BadManifest: number = msg::kPackageBadManifest; break;
    case SignatureStatus::FileDiffers: number = msg::kPackageFileDiffers; break;
    case SignatureStatus::OtherModel: number = msg::kPackageOtherModel; break;
    case SignatureStatus::OlderSequence: number = msg::kPackageOlder; break;
    // The statuses that are not refusals (unsigned, not checked, valid) give number 0 and empty
    // text.
    default: number = 0; return {};
  }
  // The first placeholder defaults to the key text and is replaced by the file name for
  // FileDiffers or the sequence for OlderSequence; the second is always the floor, so sequence 11
  // against floor 12 fills {"11", "12"}.
  std::string first = KeyText(verdict);
  if (verdict.status == SignatureStatus::FileDiffers) first = verdict.differingName;
  if (verdict.status == SignatureStatus::OlderSequence) first = sequence;
  return FillText(LoadAddedText(number), {first, floor});
}

}  // namespace qmd
