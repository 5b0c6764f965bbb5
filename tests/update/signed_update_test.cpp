// Whole updates of signed and unsigned packages against the in-memory logger,
// signed by the real minisign: a refused package never reaches the logger, an
// accepted one is written whole.

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>

#include <gtest/gtest.h>

#include "base/paths.h"
#include "resources/catalogue.h"
#include "signing/manifest.h"
#include "tests/signing/minisign_signer.h"
#include "tests/support/memory_floor.h"
#include "tests/update/session_fixture.h"

namespace qmd::test {
namespace {

// Opens through the fixture's access, after replacing the firmware file:
// what reaches the logger must be what was checked, not what lies there now.
class SwappingPortAccess final : public PortAccess {
 public:
  // Wraps another port access and runs `swap` just before each open, so the firmware file is
  // changed after the package check and before anything is sent.
  SwappingPortAccess(PortAccess& inner, std::function<void()> swap)
      : inner_(inner), swap_(std::move(swap)) {}
  // The port search passes straight through, so the wrapper changes only when the file is swapped,
  // never which port is found.
  int FindDevicePort() override { return inner_.FindDevicePort(); }
  int OpenDevicePort(int portNumber, SerialPort& port) override {
    // The swap runs before the inner open, so by the time the port is open the file on disk
    // already differs from the one that was checked.
    swap_();
    return inner_.OpenDevicePort(portNumber, port);
  }

 private:
  PortAccess& inner_;
  std::function<void()> swap_;
};

// Fixture for signed packages. It holds two signers whose keys live in their own scratch folder,
// and an in-memory floor that records the highest package sequence seen for each model.
class SignedUpdate : public SessionTest {
 public:
  // The floor starts at 12 for kPackageModel, so a package with the default sequence 12 is not
  // older, while 11 is refused unless downgrades are allowed.
  SignedUpdate() : trusted_(keys_, "trusted"), other_(keys_, "other") {
    std::filesystem::create_directories(keys_.File("installed"));
    // The session's trust reads this floor through a pointer, so the floor must outlive the
    // session's use of it. As a fixture member it does.
    session.trust.floor = &floor_;
    floor_.Raise(kPackageModel, 12);
  }

  // Installs only the trusted signer's public key, and makes the installed folder the only place
  // the trust check looks for keys.
  void InstallTrustedKey() {
    std::filesystem::copy_file(trusted_.publicKey(), keys_.File("installed/maker.pub"));
    session.trust.keyFolders = {keys_.File("installed")};
  }

  // The manifest of the package as it is now, with `sequence`, signed by `signer`.
  void SignPackage(const MinisignSigner& signer, std::uint64_t sequence = 12,
                   const std::string& model = kPackageModel) {
    // The manifest names the model, the sequence and the SHA-256 of both the control file and the
    // firmware as they are on disk now, so any later change to either one no longer matches.
    PackageManifest manifest;
    manifest.model = model;
    manifest.versionLabel = "Ver 1.00";
    manifest.sequence = sequence;
    // Reads each file as text and hashes its raw bytes, so the digest covers the exact bytes, CR
    // LF line ends included.
    const auto bytesOf = [this](const std::string& name) {
      const std::string text = ReadFile(name);
      return Sha256Of(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    };
    manifest.control = {kControlFileName, bytesOf(kControlFileName)};
    manifest.firmware = {"fw.bin", bytesOf("fw.bin")};
    WriteFile(kManifestFileName, WriteManifest(manifest));
    // Signs the manifest after it is written, so the signature covers the final manifest text.
    signer.Sign(JoinPath(dir, kManifestFileName), "Norvale release key");
  }

  ScratchDir keys_{"qmd-keys"};
  MinisignSigner trusted_;
  MinisignSigner other_;
  MemoryFloor floor_;
};

// Each row builds one package state and runs a whole update. An accepted package must reach the
// logger whole; a refused one must show its box, write a two-line log and never open the port.
TEST_F(SignedUpdate, TableOfPackages) {
  struct Row {
    const char* name;
    bool keyInstalled;
    std::function<void(SignedUpdate&)> make;
    SignatureStatus expected;
    std::uint16_t box = 0;  // the refusal's
    bool allowDowngrade = false;
  };
  const auto flipFirmwareByte = [](SignedUpdate& t) {
    // Byte 0x9100 lies inside the 0x9000 to 0x17FFF window that is sent, so this change matters to
    // the flash and not only to the file's hash.
    t.firmware[0x9100] ^= 1;
    t.WriteFile("fw.bin", t.firmware);
  };
  const std::vector<Row> rows = {
      {"valid", true, [](SignedUpdate& t) { t.SignPackage(t.trusted_); }, SignatureStatus::Valid},
      {"firmware one byte changed", true,
       [&](SignedUpdate& t) {
         t.SignPackage(t.trusted_);
         flipFirmwareByte(t);
       },
       SignatureStatus::FileDiffers, msg::kPackageFileDiffers},
      {"control file changed", true,
       [](SignedUpdate& t) {
         t.SignPackage(t.trusted_);
         t.WriteControlFile("BIN", "fw.bin", "update.log", "Another title");
       },
       SignatureStatus::FileDiffers, msg::kPackageFileDiffers},
      {"library added", true,
       [](SignedUpdate& t) {
         t.SignPackage(t.trusted_);
         t.WriteFile("QMD318UpdateRes.dll", "MZ");
       },
       SignatureStatus::FileDiffers, msg::kPackageFileDiffers},
      {"untrusted key", true, [](SignedUpdate& t) { t.SignPackage(t.other_); },
       SignatureStatus::UntrustedKey, msg::kPackageKeyNotTrusted},
      {"untrusted key, its public key in the package", true,
       [](SignedUpdate& t) {
         t.SignPackage(t.other_);
         // Copies of the signer's public key placed inside the package do not make it trusted,
         // because keyFolders lists only the installed folder.
         std::filesystem::copy_file(t.other_.publicKey(), t.dir + "/maker.pub");
         std::filesystem::create_directories(t.dir + "/trusted-keys");
         std::filesystem::copy_file(t.other_.publicKey(), t.dir + "/trusted-keys/maker.pub");
       },
       SignatureStatus::UntrustedKey, msg::kPackageKeyNotTrusted},
      {"no signature", true, [](SignedUpdate&) {}, SignatureStatus::NoSignature,
       msg::kPackageNotSigned},
      {"another model", true, [](SignedUpdate& t) { t.SignPackage(t.trusted_, 12, "QMD-319"); },
       SignatureStatus::OtherModel, msg::kPackageOtherModel},
      {"older sequence", true, [](SignedUpdate& t) { t.SignPackage(t.trusted_, 11); },
       SignatureStatus::OlderSequence, msg::kPackageOlder},
      {"older sequence, downgrade allowed", true,
       [](SignedUpdate& t) { t.SignPackage(t.trusted_, 11); }, SignatureStatus::Valid, 0, true},
      {"no key installed, signed", false, [](SignedUpdate& t) { t.SignPackage(t.trusted_); },
       SignatureStatus::NotChecked},
      {"no key installed, unsigned", false, [](SignedUpdate&) {}, SignatureStatus::Unsigned},
  };
  const Bytes original = firmware;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Every row starts from an empty package folder and installed-key folder, so files added by
    // one row, such as the library or the public keys, cannot leak into the next.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::filesystem::remove_all(keys_.File("installed"));
    std::filesystem::create_directories(keys_.File("installed"));
    // Cleared so that rows with keyInstalled false run with no key folders at all.
    session.trust.keyFolders.clear();
    firmware = original;
    WriteFile("fw.bin", firmware);
    WriteControlFile("BIN", "fw.bin");
    if (row.keyInstalled) InstallTrustedKey();
    session.trust.allowDowngrade = row.allowDowngrade;
    row.make(*this);
    // The trace and open count are reset only after make, so they hold only what the update itself
    // did on the line.
    ports.trace.clear();
    ports.opens = 0;

    // Relies on the enum's order: NotChecked, Unsigned and Valid all sort at or before Valid and
    // are run to completion. Every refusal sorts after Valid.
    const bool accepted = row.expected <= SignatureStatus::Valid;
    // An accepted package gets Yes to the erase question and Ok to the success box. A refused one
    // gets a single Ok for its refusal box.
    const UpdateOutcome outcome = [&] {
      logger = LoggerModel(loggerOptions);
      if (accepted) {
        ui.AnswerNextBox(BoxAnswer::Yes);
        ui.AnswerNextBox(BoxAnswer::Ok);
      } else {
        ui.AnswerNextBox(BoxAnswer::Ok);
      }
      return RunUpdateCommand(session);
    }();
    // The verdict is checked twice: as returned in the outcome, and as left in the updater state.
    EXPECT_EQ(outcome.package.status, row.expected);
    EXPECT_EQ(state.packageVerdict.status, row.expected);
    if (accepted) {
      EXPECT_EQ(outcome.result, UpdateResult::Completed);
      EXPECT_TRUE(FlashHoldsFirmware());
    } else {
      EXPECT_EQ(outcome.result, UpdateResult::NotStarted);
      EXPECT_EQ(outcome.failureBox, row.box);
      // A refused package ends before any port is opened or any byte written.
      EXPECT_EQ(ports.opens, 0);
      EXPECT_TRUE(ports.trace.empty()) << "the logger heard from a refused package";
      // A logger freshly built from the same options is the reference for flash that nothing has
      // touched.
      const LoggerModel untouched(loggerOptions);
      EXPECT_TRUE(std::ranges::equal(logger.Flash(), untouched.Flash()));
      ASSERT_FALSE(ui.boxNumbers().empty());
      EXPECT_EQ(ui.boxNumbers().back(), row.box);
      EXPECT_FALSE(ui.boxes().back().text.empty());
      // A refused update logs only the package status line and the failure. There is no "Update
      // Start", because it never started.
      EXPECT_EQ(ReadFile("update.log"),
                LogFileText({"Update package " + PackageStatusLine(outcome.package),
                             "Update unsuccessful."}));
    }
  }
}

// The floor rises only with an update that reached the logger whole: one
// declined at the erase question, or refused, may be tried again.
TEST_F(SignedUpdate, FloorRisesOnlyWithACompletedUpdate) {
  // The rows run in order and share one floor. It starts at 12. A decline at 14 leaves it at 12,
  // completing 14 raises it to 14, a refused 13 leaves 14, and a completed, allowed 13 leaves 14,
  // since the floor never falls.
  struct Row {
    const char* name;
    std::uint64_t sequence;
    bool allowDowngrade;
    std::vector<BoxAnswer> answers;
    UpdateResult result;
    std::uint64_t floorAfter;
  };
  const std::vector<Row> rows = {
      {"declined at the erase question", 14, false, {BoxAnswer::No}, UpdateResult::Failed, 12},
      {"completed", 14, false, {BoxAnswer::Yes, BoxAnswer::Ok}, UpdateResult::Completed, 14},
      {"older, refused", 13, false, {BoxAnswer::Ok}, UpdateResult::NotStarted, 14},
      {"older, allowed and completed", 13, true, {BoxAnswer::Yes, BoxAnswer::Ok},
       UpdateResult::Completed, 14},
  };
  InstallTrustedKey();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The package files are not reset between rows, so each row only re-signs the manifest with
    // its own sequence.
    SignPackage(trusted_, row.sequence);
    session.trust.allowDowngrade = row.allowDowngrade;
    logger = LoggerModel(loggerOptions);
    for (const BoxAnswer answer : row.answers) ui.AnswerNextBox(answer);
    EXPECT_EQ(RunUpdateCommand(session).result, row.result);
    // The floor is read back after each update, so the four rows check each step of the running
    // value.
    const FloorReading floor = floor_.Highest(kPackageModel);
    EXPECT_EQ(floor.highest, std::optional<std::uint64_t>(row.floorAfter));
  }
}

// The firmware file replaced after the check: the update sends what was checked.
TEST_F(SignedUpdate, FileReplacedAfterTheCheckIsNotSent) {
  InstallTrustedKey();
  SignPackage(trusted_);
  const Bytes checked = firmware;
  Bytes swapped = firmware;
  swapped[0x9100] ^= 0xFF;
  // Writes the changed firmware at the moment the port opens, after the check has passed.
  SwappingPortAccess swapping(ports, [&] { WriteFile("fw.bin", swapped); });
  // A second session that uses the swapping access but copies the fixture session's trust, so the
  // same key folders and floor apply.
  UpdateSession swappingSession{ui, state, settings, dir, updateInProgress, swapping, {}, {},
                                session.trust};
  logger = LoggerModel(loggerOptions);
  ui.AnswerNextBox(BoxAnswer::Yes);
  ui.AnswerNextBox(BoxAnswer::Ok);
  EXPECT_EQ(RunUpdateCommand(swappingSession).result, UpdateResult::Completed);
  // The file on disk really was swapped before anything was sent.
  EXPECT_EQ(ReadFile("fw.bin")[0x9100], static_cast<char>(swapped[0x9100]));
  // FlashHoldsFirmware compares against `firmware`, which still holds the checked bytes, since
  // `swapped` is a separate copy.
  EXPECT_TRUE(FlashHoldsFirmware()) << "the flash holds the swapped file, not the checked one";
}

}  // namespace
}  // namespace qmd::test
