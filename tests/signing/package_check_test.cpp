// The package policy over packages signed by the real minisign: one table of
// packages and what the check says of each.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "signing/digest.h"
#include "signing/manifest.h"
#include "signing/package_check.h"
#include "signing/trusted_keys.h"
#include "signing/whole_file.h"
#include "tests/signing/minisign_signer.h"
#include "tests/support/memory_floor.h"
#include "tests/support/scratch_dir.h"

namespace qmd {
namespace {

using test::MemoryFloor;

// Copies the characters of the text into a byte vector.
std::vector<std::uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

// The manifest is what gets signed; files hold the bytes as the check would find them.
struct Package {
  PackageManifest manifest;
  PackageFiles files;
};

// Builds an unsigned package whose manifest names and hashes match its files; files.manifest and
// files.signature stay empty until Sign. The library is present only when asked for, in both files
// and manifest.
Package MakePackage(std::string_view firmware, std::uint64_t sequence, bool library) {
  Package package;
  package.files.controlName = "Update318Mng.txt";
  package.files.control = Bytes("#PV Ver 2.00\r\n#FK MOT\r\n#FN firmware.mot\r\n");
  package.files.firmwareName = "firmware.mot";
  package.files.firmware = Bytes(firmware);
  package.files.libraryName = "QMD318UpdateRes.dll";
  package.manifest.versionLabel = "Ver 2.00";
  package.manifest.sequence = sequence;
  package.manifest.control = {package.files.controlName, Sha256Of(package.files.control)};
  package.manifest.firmware = {package.files.firmwareName, Sha256Of(*package.files.firmware)};
  if (library) {
    package.files.library = Bytes("MZ library");
    package.manifest.library = ManifestFile{package.files.libraryName, Sha256Of(*package.files.library)};
  }
  return package;
}

// Two real minisign key pairs in one scratch folder: trusted_ is installed as a trusted key,
// other_ never is.
class PackageCheck : public ::testing::Test {
 public:
  // Members start in declaration order, so dir_ exists before either key pair is generated in it.
  PackageCheck() : trusted_(dir_, "trusted"), other_(dir_, "other") {}

  // Writes the manifest, signs it with `signer` and reads both back into the files.
  void Sign(Package& package, const test::MinisignSigner& signer, bool legacy = false) {
    // Every Sign writes the same manifest path, so the manifest and signature are read back at
    // once; a later Sign overwrites the files on disk but not bytes already copied into a package.
    const std::string path = dir_.File(kManifestFileName);
    test::WriteFile(path, WriteManifest(package.manifest));
    signer.Sign(path, "Norvale release key", legacy);
    package.files.manifest = ReadWholeFile(path, kMaxManifestSize);
    package.files.signature = ReadWholeFile(path + ".minisig", kMaxMinisignFileSize);
  }

  // Copies the trusted public key into a keys folder; overwrite lets each row call this again.
  std::vector<TrustedKey> TrustedKeys() {
    const std::string folder = dir_.File("keys");
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(trusted_.publicKey(), folder + "/trusted.pub",
                               std::filesystem::copy_options::overwrite_existing);
    return LoadTrustedKeys({folder});
  }

  test::ScratchDir dir_{"qmd-signing"};
  test::MinisignSigner trusted_;
  test::MinisignSigner other_;
};

// Each row starts from a valid package with sequence 12 and a library, applies make, then checks
// it under a policy built from the row.
TEST_F(PackageCheck, TableOfPackages) {
  struct Row {
    const char* name;
    std::function<void(Package&, PackageCheck&)> make;  // from a valid package, unsigned
    bool keyInstalled;
    SignatureStatus expected;
    PackageFileRole differing = PackageFileRole::Control;
    bool allowDowngrade = false;
    bool floorUnread = false;  // the history cannot be read
  };
  // Builds a make step that signs with the trusted or the other key, in legacy mode when asked.
  const auto signedBy = [](bool trusted, bool legacy = false) {
    return [=](Package& p, PackageCheck& t) { t.Sign(p, trusted ? t.trusted_ : t.other_, legacy); };
  };
  // Signs with the trusted key before applying the change, so manifest and signature describe the
  // original package and the change shows up in the check.
  const auto signedThen = [](std::function<void(Package&)> change) {
    return [=](Package& p, PackageCheck& t) {
      t.Sign(p, t.trusted_);
      change(p);
    };
  };
  const std::vector<Row> rows = {
      {"valid", signedBy(true), true, SignatureStatus::Valid},
      {"valid, legacy signature", signedBy(true, true), true, SignatureStatus::Valid},
      {"firmware one byte changed", signedThen([](Package& p) { (*p.files.firmware)[3] ^= 1; }),
       true, SignatureStatus::FileDiffers, PackageFileRole::Firmware},
      {"control file one byte changed", signedThen([](Package& p) { p.files.control[5] ^= 1; }),
       true, SignatureStatus::FileDiffers, PackageFileRole::Control},
      {"library one byte changed", signedThen([](Package& p) { (*p.files.library)[0] ^= 1; }),
       true, SignatureStatus::FileDiffers, PackageFileRole::Library},
      {"library added", signedThen([](Package& p) { p.files.library = Bytes("MZ other"); }), true,
       SignatureStatus::FileDiffers, PackageFileRole::Library},
      {"library taken away", signedThen([](Package&) {}), true, SignatureStatus::Valid},
      {"firmware missing", signedThen([](Package& p) { p.files.firmware.reset(); }), true,
       SignatureStatus::FileDiffers, PackageFileRole::Firmware},
      {"firmware of another package",
       signedThen([](Package& p) { p.files.firmware = MakePackage("S0other", 7, false).files.firmware; }),
       true, SignatureStatus::FileDiffers, PackageFileRole::Firmware},
      {"firmware renamed", signedThen([](Package& p) { p.files.firmwareName = "firmware2.mot"; }),
       true, SignatureStatus::FileDiffers, PackageFileRole::Firmware},
      {"signed by an untrusted key", signedBy(false), true, SignatureStatus::UntrustedKey},
      {"no signature", [](Package&, PackageCheck&) {}, true, SignatureStatus::NoSignature},
      {"signature without manifest", signedThen([](Package& p) { p.files.manifest.reset(); }), true,
       SignatureStatus::NoSignature},
      {"signature over another manifest",
       [](Package& p, PackageCheck& t) {
         // The other package is signed first; signing p then overwrites the manifest on disk, and
         // p takes the other signature, which covers a different manifest.
         Package other = MakePackage("S0other", 12, true);
         t.Sign(other, t.trusted_);
         t.Sign(p, t.trusted_);
         p.files.signature = other.files.signature;
       },
       true, SignatureStatus::BadSignature},
      {"signature mangled", signedThen([](Package& p) {
         // A base64 digit of the signature itself, past the key id.
         std::vector<std::uint8_t>& text = *p.files.signature;
         const std::string_view view(reinterpret_cast<const char*>(text.data()), text.size());
         // Ten characters before the trusted comment line falls inside the signature line, leaving
         // the trusted comment and global signature as they were.
         text[view.find("\ntrusted comment") - 10] ^= 1;
       }), true,
       SignatureStatus::BadSignature},
      {"another model",
       [](Package& p, PackageCheck& t) {
         p.manifest.model = "QMD-319";
         t.Sign(p, t.trusted_);
       },
       true, SignatureStatus::OtherModel},
      {"older sequence",
       [](Package& p, PackageCheck& t) {
         p.manifest.sequence = 11;
         t.Sign(p, t.trusted_);
       },
       true, SignatureStatus::OlderSequence},
      {"older sequence, downgrade allowed",
       [](Package& p, PackageCheck& t) {
         p.manifest.sequence = 11;
         t.Sign(p, t.trusted_);
       },
       true, SignatureStatus::Valid, PackageFileRole::Control, true},
      {"sequence at the floor", signedBy(true), true, SignatureStatus::Valid},
      // Not refused (the history never stops an update), and said so.
      {"older sequence, floor unread",
       [](Package& p, PackageCheck& t) {
         p.manifest.sequence = 11;
         t.Sign(p, t.trusted_);
       },
       true, SignatureStatus::Valid, PackageFileRole::Control, false, true},
      {"no key installed, signed", signedBy(true), false, SignatureStatus::NotChecked},
      {"no key installed, unsigned", [](Package&, PackageCheck&) {}, false, SignatureStatus::Unsigned},
      {"no key installed, firmware changed",
       signedThen([](Package& p) { (*p.files.firmware)[0] ^= 1; }), false, SignatureStatus::NotChecked},
  };
  // The floor for kPackageModel is 12, so sequence 12 sits at the floor and 11 is older. QMD-319
  // gets 99, above the package's 12, yet that row expects OtherModel, not OlderSequence.
  MemoryFloor floor;
  floor.Raise(kPackageModel, 12);
  floor.Raise("QMD-319", 99);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Package package = MakePackage("S00600004844521B\r\nS9030000FC\r\n", 12, true);
    // Removed before make runs, so the library is absent from both files and manifest when signed
    // and the package is expected Valid.
    if (std::string_view(row.name) == "library taken away") {
      package.files.library.reset();
      package.manifest.library.reset();
    }
    row.make(package, *this);
    PackagePolicy policy;
    if (row.keyInstalled) policy.trustedKeys = TrustedKeys();
    // One floor serves every row, so unread is set afresh each time.
    floor.unread = row.floorUnread;
    policy.floor = &floor;
    policy.allowDowngrade = row.allowDowngrade;
    const PackageVerdict verdict = CheckPackage(package.files, policy);
    EXPECT_EQ(verdict.status, row.expected);
    if (row.expected == SignatureStatus::Valid) {
      EXPECT_EQ(verdict.floorUnread, row.floorUnread);
    }
    // Accepted is expected exactly for statuses not after Valid in the enum's order.
    EXPECT_EQ(verdict.Accepted(), row.expected <= SignatureStatus::Valid);
    if (row.expected == SignatureStatus::FileDiffers) {
      EXPECT_EQ(verdict.differing, row.differing);
    }
    if (row.expected == SignatureStatus::Valid) {
      EXPECT_EQ(verdict.trustedComment, "Norvale release key");
      ASSERT_TRUE(verdict.keyId);
      // With one key installed, a valid verdict must name that key's id.
      EXPECT_EQ(*verdict.keyId, policy.trustedKeys.at(0).key.keyId);
    }
  }
}

// The absent folder and notes.txt are neither loaded nor listed as skipped; only broken.pub, a
// .pub that does not parse, is reported, leaving two keys.
TEST_F(PackageCheck, SeveralKeysTrustedAtOnce) {
  const std::string folder = dir_.File("rotated");
  std::filesystem::create_directories(folder);
  std::filesystem::copy_file(other_.publicKey(), folder + "/old.pub");
  std::filesystem::copy_file(trusted_.publicKey(), folder + "/new.pub");
  test::WriteFile(folder + "/broken.pub", "untrusted comment: x\nnot a key\n");
  test::WriteFile(folder + "/notes.txt", "not read");
  std::vector<std::string> skipped;
  PackagePolicy policy;
  policy.trustedKeys = LoadTrustedKeys({dir_.File("absent"), folder}, &skipped);
  ASSERT_EQ(policy.trustedKeys.size(), 2u);
  EXPECT_EQ(skipped, std::vector<std::string>{folder + "/broken.pub"});
  // Packages signed by either the old or the new key must pass under the same policy.
  for (const test::MinisignSigner* signer : {&trusted_, &other_}) {
    Package package = MakePackage("S0", 1, false);
    Sign(package, *signer);
    EXPECT_EQ(CheckPackage(package.files, policy).status, SignatureStatus::Valid);
  }
}

}  // namespace
}  // namespace qmd
