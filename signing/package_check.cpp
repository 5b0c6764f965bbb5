/*
 * Decides a package's SignatureStatus from its files and the machine's policy. CheckPackage runs
 * its checks in a fixed order and stops at the first failure: signature, trusted key,
 * verification, manifest, model, each file, then the sequence floor. Refused and Differs copy the
 * verdict built so far. Fields read before a failure, such as the key id or the sequence,
 * therefore stay in the result.
 */
#include "signing/package_check.h"

#include <algorithm>

#include "signing/digest.h"
#include "signing/manifest.h"

namespace qmd {
namespace {

// Views the bytes as text without copying; the view lives only as long as `bytes`.
std::string_view TextOf(const std::vector<std::uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// False when the file is absent, is named otherwise than the manifest says, or hashes differently.
bool Matches(const ManifestFile& signed_, const std::string& name,
             const std::optional<std::vector<std::uint8_t>>& bytes) {
  return bytes && signed_.name == name && signed_.sha256 == Sha256Of(*bytes);
}

PackageVerdict Refused(PackageVerdict verdict, SignatureStatus status) {
  verdict.status = status;
  return verdict;
}

PackageVerdict Differs(PackageVerdict verdict, PackageFileRole role, std::string name) {
  verdict.status = SignatureStatus::FileDiffers;
  verdict.differing = role;
  verdict.differingName = std::move(name);
  return verdict;
}

}  // namespace

PackageVerdict CheckPackage(const PackageFiles& files, const PackagePolicy& policy) {
  PackageVerdict verdict;
  const bool signed_ = files.manifest && files.signature;
  // With no trusted key nothing is verified. A package with both manifest and signature is
  // NotChecked, one missing either is Unsigned, and both statuses are accepted.
  if (policy.trustedKeys.empty()) {
    verdict.status = signed_ ? SignatureStatus::NotChecked : SignatureStatus::Unsigned;
    return verdict;
  }
  if (!signed_) return Refused(verdict, SignatureStatus::NoSignature);

  const auto signature = ParseMinisignSignature(TextOf(*files.signature));
  if (!signature) return Refused(verdict, SignatureStatus::BadSignature);
  verdict.keyId = signature->keyId;
  const auto trusted = std::find_if(
      policy.trustedKeys.begin(), policy.trustedKeys.end(),
      [&](const TrustedKey& key) { return key.key.keyId == signature->keyId; });
  // Only the first trusted key carrying this id is tried.
  if (trusted == policy.trustedKeys.end()) return Refused(verdict, SignatureStatus::UntrustedKey);
  // The signature is checked over the manifest's raw bytes before they are parsed, so the manifest
  // is read only once its signature holds.
  if (!VerifyMinisign(trusted->key, *signature, *files.manifest)) {
    return Refused(verdict, SignatureStatus::BadSignature);
  }
  verdict.trustedComment = signature->trustedComment;

  const auto manifest = ParseManifest(TextOf(*files.manifest));
  if (!manifest) return Refused(verdict, SignatureStatus::BadManifest);
  verdict.sequence = manifest->sequence;
  if (manifest->model != kPackageModel) return Refused(verdict, SignatureStatus::OtherModel);

  if (!Matches(manifest->control, files.controlName, files.control)) {
    return Differs(verdict, PackageFileRole::Control, files.controlName);
  }
  if (!Matches(manifest->firmware, files.firmwareName, files.firmware)) {
    return Differs(verdict, PackageFileRole::Firmware, files.firmwareName);
  }
  // A library the maker did not sign must not come in beside signed files, nor
  // may a signed one be left out.
  if (manifest->library.has_value() != files.library.has_value() ||
      (manifest->library && !Matches(*manifest->library, files.libraryName, files.library))) {
    return Differs(verdict, PackageFileRole::Library, files.libraryName);
  }

  // No floor, or one unread: the package is not refused, since a history that
  // cannot be read never stops an update; the verdict carries it to the user.
  const FloorReading reading =
      policy.floor != nullptr ? policy.floor->Highest(manifest->model) : FloorReading{false, {}};
  verdict.floor = reading.highest;
  verdict.floorUnread = !reading.read;
  // Equal sequences pass: with floor 7, sequence 7 is Valid and 6 is OlderSequence, unless
  // allowDowngrade is set.
  if (verdict.floor && manifest->sequence < *verdict.floor && !policy.allowDowngrade) {
    return Refused(verdict, SignatureStatus::OlderSequence);
  }
  verdict.status = SignatureStatus::Valid;
  return verdict;
}

}  // namespace qmd
