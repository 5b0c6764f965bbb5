#pragma once
// Whether an update package may be written to a logger: with no key trusted
// on the machine, every package as ever; with one, only a package whose
// manifest one of them signed and whose files its hashes match.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "signing/minisign.h"
#include "signing/trusted_keys.h"

namespace qmd {

// What a floor says of a model: the highest sequence accepted, none when no
// package of it was accepted yet; not read at all when the place it is kept
// in cannot be read.
struct FloorReading {
  bool read = true;
  std::optional<std::uint64_t> highest;
};

// The highest sequence this machine has accepted for a model, so that an
// older package cannot bring back a fixed fault.
class SequenceFloor {
 public:
  virtual ~SequenceFloor() = default;
  virtual FloorReading Highest(std::string_view model) const = 0;
  // After a signed package was written: its sequence, if higher, is the new floor.
  virtual void Raise(std::string_view model, std::uint64_t sequence) = 0;
};

// No floor kept here (no history): no sequence can be compared, and the
// verdict says so.
class NoSequenceFloor final : public SequenceFloor {
 public:
  FloorReading Highest(std::string_view) const override { return {false, std::nullopt}; }
  void Raise(std::string_view, std::uint64_t) override {}
};

// Another floor, read but never raised: for a check that writes nothing (a
// verify, a dry run).
class ReadOnlyFloor final : public SequenceFloor {
 public:
  explicit ReadOnlyFloor(const SequenceFloor& inner) : inner_(inner) {}
  FloorReading Highest(std::string_view model) const override { return inner_.Highest(model); }
  void Raise(std::string_view, std::uint64_t) override {}

 private:
  const SequenceFloor& inner_;
};

// Ordered: every status from NoSignature on refuses the package.
enum class SignatureStatus : std::uint8_t {
  Unsigned,      // no key trusted here and no signature: as ever
  NotChecked,    // signed, but no key trusted here to check it with
  Valid,         // signed by a trusted key, every file as signed
  NoSignature,   // no manifest or no signature beside it
  UntrustedKey,  // signed by a key this machine does not trust
  BadSignature,  // the signature does not read, or is not the key's over this manifest
  BadManifest,   // signed, but no manifest of this format
  FileDiffers,   // a file is not the one the manifest names and hashes
  OtherModel,    // made for another model
  OlderSequence, // older than a package this machine has accepted
};

enum class PackageFileRole : std::uint8_t { Control, Firmware, Library };

struct PackageVerdict {
  SignatureStatus status = SignatureStatus::Unsigned;
  std::optional<KeyId> keyId;     // of the signature, once it was read
  std::string trustedComment;     // of a valid signature
  std::optional<std::uint64_t> sequence;  // of a manifest that was read
  std::optional<std::uint64_t> floor;     // the floor an older sequence is under
  // Valid, but its sequence was not compared: the floor could not be read.
  bool floorUnread = false;
  PackageFileRole differing = PackageFileRole::Control;  // of FileDiffers
  std::string differingName;

  bool Accepted() const { return status < SignatureStatus::NoSignature; }
};

// A package's files as read, once each. Absent optional: not in the package.
struct PackageFiles {
  std::optional<std::vector<std::uint8_t>> manifest;
  std::optional<std::vector<std::uint8_t>> signature;
  std::string controlName;
  std::vector<std::uint8_t> control;
  std::string firmwareName;
  std::optional<std::vector<std::uint8_t>> firmware;
  std::string libraryName;
  std::optional<std::vector<std::uint8_t>> library;
};

struct PackagePolicy {
  std::vector<TrustedKey> trustedKeys;
  const SequenceFloor* floor = nullptr;  // null: none kept, as one unread
  bool allowDowngrade = false;           // the user asked to write an older package
};

PackageVerdict CheckPackage(const PackageFiles& files, const PackagePolicy& policy);

}  // namespace qmd
