// The gang with no terminal: what its observer hears, what it asks, and how
// it ends, with loggers in memory.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "device/frame.h"
#include "gang/gang_run.h"
#include "resources/catalogue.h"
#include "signing/manifest.h"
#include "tests/gang/memory_gang_ports.h"
#include "tests/signing/minisign_signer.h"
#include "tests/support/firmware_files.h"
#include "tests/support/scratch_dir.h"

namespace qmd::gang {
namespace {

// One port's end as UpdateEnded reported it, reduced to comparable values: identityBytes keeps
// only the identity's length.
struct EndSeen {
  int row = -1;
  UpdateResult result = UpdateResult::NotStarted;
  std::uint16_t failureBox = 0;
  std::size_t identityBytes = 0;
};

// Keeps what the gang tells its observer, keyed by row or port. The callbacks that fill the maps
// lock the mutex so reports from concurrent callers do not interleave. The tests read the fields
// directly once RunGang has returned.
class RecordingObserver final : public GangObserver {
 public:
  void GroupStarting(const std::vector<StartedUpdate>& loggers) override {
    const std::lock_guard lock(mutex);
    // Maps port to row, so a test can find each logger's row before looking up its phases, blocks
    // and boxes.
    for (const StartedUpdate& logger : loggers) rows[logger.portNumber] = logger.row;
  }
  void PhaseChanged(int row, LoggerPhase phase) override {
    const std::lock_guard lock(mutex);
    phases[row].push_back(phase);
  }
  void BlocksWritten(int row, int blocksDone, int, std::optional<std::uint64_t>) override {
    const std::lock_guard lock(mutex);
    // Only the latest count is kept per row, so tests see the value as last reported, not its
    // history.
    blocks[row] = blocksDone;
  }
  void BoxShown(int row, int, std::string_view) override {
    const std::lock_guard lock(mutex);
    ++boxes[row];
  }
  void UpdateEnded(const EndedUpdate& update) override {
    const std::lock_guard lock(mutex);
    // Assigning replaces any earlier end for the same port, so only a port's last reported end is
    // kept.
    ended[update.logger.portNumber] = {update.logger.row, update.outcome.result,
                                       update.outcome.failureBox, update.identity.size()};
  }
  // Counted atomically rather than under the mutex: how many times Stopping was heard.
  void Stopping() override { ++stopping; }
  // Keeps only the last verdict, so in the signed/unsigned loop the second run overwrites what the
  // first left.
  void PackageChecked(const PackageVerdict& verdict, const std::string& refusal) override {
    packageStatus = verdict.status;
    packageRefusal = refusal;
  }

  std::mutex mutex;
  std::map<int, int> rows;  // port: row
  std::map<int, std::vector<LoggerPhase>> phases;
  std::map<int, int> blocks;
  std::map<int, int> boxes;
  std::map<int, EndSeen> ended;  // port: how its update ended
  std::atomic<int> stopping{0};
  std::optional<SignatureStatus> packageStatus;
  std::string packageRefusal;
};

class ScriptedQuestions final : public GangQuestions {
 public:
  // Records every question and gives each the same scripted answer. A nullopt answer stands for a
  // question the user stopped at, as the erase test uses it.
  std::optional<BoxAnswer> Ask(const GangQuestion& question) override {
    const std::lock_guard lock(mutex);
    asked.push_back(question);
    return answer;
  }
  std::optional<BoxAnswer> answer = BoxAnswer::Yes;
  std::mutex mutex;
  std::vector<GangQuestion> asked;
};

// A stop policy flipped from the test: end and stop requests both follow one flag, no warning is
// ever taken, and Arm only records that the gang armed it.
class FlagStop final : public StopPolicy {
 public:
  void Arm() override { armed = true; }
  bool EndRequested() const override { return stop; }
  bool StopRequested() const override { return stop; }
  bool TakeWarning() override { return false; }
  std::atomic<bool> armed{false};
  std::atomic<bool> stop{false};
};

class GangTest : public ::testing::Test {
 protected:
  GangTest() { test::WriteProgramDir(dir_.path(), firmware_); }

  // Runs the gang on the written program folder with a 1 ms poll and a 5 ms refresh. It reuses the
  // fixture's observer, questions and stop, so each call adds to what they recorded.
  GangResult Run(MemoryGangPorts& ports) {
    GangOptions options;
    options.programDir = dir_.str();
    options.pollMs = 1;
    options.refreshMs = 5;
    options.trust = trust_;
    return RunGang(options, ports, observer_, questions_, stop_);
  }
  // Compares the firmware bytes with the model's flash starting at offset kFirmwareFirst.
  bool HoldsFirmware(const LoggerModel& model) const {
    return std::equal(firmware_.begin(), firmware_.end(),
                      model.Flash().begin() + test::kFirmwareFirst);
  }
  // A logger counts as erased once the flash command byte appears anywhere among the commands it
  // received.
  static bool Erased(const LoggerModel& model) {
    const std::vector<std::uint8_t> commands = model.Commands();
    return std::find(commands.begin(), commands.end(), kCmdFlash) != commands.end();
  }

  test::ScratchDir dir_;
  const std::vector<std::uint8_t> firmware_ = test::FirmwareBytes();
  RecordingObserver observer_;
  ScriptedQuestions questions_;
  FlagStop stop_;
  PackageTrust trust_;
};

// Each logger is followed on its own row from the shared erase question to
// its end, and the end says what happened by its result and box, not by text.
TEST_F(GangTest, EachLoggerIsFollowedFromTheEraseQuestionToItsEnd) {
  // Port 5's logger fails its echo at block 30 while port 2's is healthy, so one run ends both
  // ways and the gang as a whole reports Failed.
  LoggerOptions faulty;
  faulty.badEchoBlock = 30;
  MemoryGangPorts ports({{2, {}}, {5, faulty}});
  EXPECT_EQ(Run(ports), GangResult::Failed);

  EXPECT_TRUE(stop_.armed);
  ASSERT_EQ(questions_.asked.size(), 1u);
  // One shared erase question covers both ports, listed here in ascending port order.
  EXPECT_EQ(questions_.asked[0].portNumbers, (std::vector<int>{2, 5}));
  EXPECT_EQ(questions_.asked[0].number, msg::kConfirmErase);

  const int good = observer_.rows.at(2);
  const int bad = observer_.rows.at(5);
  EXPECT_NE(good, bad);
  for (const int row : {good, bad}) {
    const std::vector<LoggerPhase>& phases = observer_.phases[row];
    ASSERT_FALSE(phases.empty());
    EXPECT_EQ(phases.front(), LoggerPhase::Asking);
    EXPECT_NE(std::find(phases.begin(), phases.end(), LoggerPhase::Erasing), phases.end());
  }
  // The counters as last looked at, while waiting for an echo.
  EXPECT_GT(observer_.blocks[bad], 0);
  // The healthy logger's last count is above the faulty one's, which stalls waiting for the echo
  // of its bad block.
  EXPECT_GT(observer_.blocks[good], observer_.blocks[bad]);
  EXPECT_EQ(observer_.boxes[good], 0);  // the success box says what the end says
  EXPECT_EQ(observer_.boxes[bad], 1);

  const EndSeen completed = observer_.ended.at(2);
  EXPECT_EQ(completed.row, good);
  EXPECT_EQ(completed.result, UpdateResult::Completed);
  EXPECT_EQ(completed.failureBox, 0);
  EXPECT_EQ(completed.identityBytes, 8u);
  const EndSeen failed = observer_.ended.at(5);
  EXPECT_EQ(failed.result, UpdateResult::Failed);
  EXPECT_EQ(failed.failureBox, msg::kWriteFailed);
  EXPECT_TRUE(HoldsFirmware(ports.logger(2).model));
}

// Only Yes erases; a question the user stopped at ends the gang as stopped.
TEST_F(GangTest, TheEraseAnswerDecidesAndAStopAtItIsAStop) {
  // Each answer is tried on a fresh pair of ports. The asked list is cleared between cases, but
  // the observer keeps accumulating across them.
  const struct {
    std::optional<BoxAnswer> answer;
    GangResult result;
    bool erased;
  } cases[] = {
      {BoxAnswer::Yes, GangResult::Completed, true},
      {BoxAnswer::No, GangResult::Failed, false},
      {std::nullopt, GangResult::Stopped, false},
  };
  for (const auto& c : cases) {
    // The expected result's enum value labels the case in failure output.
    SCOPED_TRACE(static_cast<int>(c.result));
    MemoryGangPorts ports({{1, {}}, {3, {}}});
    questions_.answer = c.answer;
    questions_.asked.clear();
    EXPECT_EQ(Run(ports), c.result);
    EXPECT_EQ(questions_.asked.size(), 1u);
    for (const int port : {1, 3}) {
      EXPECT_EQ(Erased(ports.logger(port).model), c.erased) << port;
      EXPECT_EQ(HoldsFirmware(ports.logger(port).model), c.erased) << port;
    }
  }
}

// A stop while blocks are written ends every running update at its next
// exchange, and the gang as stopped. (Whether the observer hears Stopping
// depends on whether the updates were still running when the gang looked.)
TEST_F(GangTest, AStopWhileWritingStopsEveryUpdate) {
  MemoryGangPorts ports({{1, {}}, {2, {}}});
  // Once any port reports 10 or more blocks written, the flag is set, and both EndRequested and
  // StopRequested return it.
  ports.onWrite = [this](int, std::size_t blocks) {
    if (blocks >= 10) stop_.stop = true;
  };
  EXPECT_EQ(Run(ports), GangResult::Stopped);
  EXPECT_LE(observer_.stopping, 1);
  for (const int port : {1, 2}) {
    EXPECT_EQ(observer_.ended.at(port).result, UpdateResult::Stopped) << port;
    // Stopped part-way, neither flash holds the whole firmware.
    EXPECT_FALSE(HoldsFirmware(ports.logger(port).model)) << port;
  }
}

// Nothing to update: told, and nothing asked.
TEST_F(GangTest, NoLoggerIsAFailureWithNothingAsked) {
  // An empty port map: no logger is ever found, so the gang has nothing to ask about.
  MemoryGangPorts ports(std::map<int, LoggerOptions>{});
  EXPECT_EQ(Run(ports), GangResult::Failed);
  EXPECT_TRUE(questions_.asked.empty());
  EXPECT_TRUE(observer_.ended.empty());
}

// With a key trusted, the bench checks the package once, before any port:
// an unsigned one touches no logger, a signed one is written to each.
TEST_F(GangTest, PackageIsCheckedOnceBeforeAnyPort) {
  // A throwaway key pair. Only its public key is copied into the folder the gang trusts.
  test::ScratchDir keys("qmd-keys");
  const test::MinisignSigner maker(keys, "maker");
  std::filesystem::create_directories(keys.File("trusted"));
  std::filesystem::copy_file(maker.publicKey(), keys.File("trusted/maker.pub"));
  trust_.keyFolders = {keys.File("trusted")};
  // Unsigned first, then signed in the same program folder. The second pass adds a manifest and
  // its signature beside the package files.
  for (const bool signedPackage : {false, true}) {
    SCOPED_TRACE(signedPackage ? "signed" : "unsigned");
    if (signedPackage) {
      const UpdatePackage package = ReadUpdatePackage(dir_.str());
      PackageManifest manifest;
      manifest.sequence = 1;
      // The manifest names each package file with its SHA-256, at sequence 1.
      manifest.control = {package.files.controlName, Sha256Of(package.files.control)};
      manifest.firmware = {package.files.firmwareName, Sha256Of(*package.files.firmware)};
      test::WriteFile(dir_.File(kManifestFileName), WriteManifest(manifest));
      maker.Sign(dir_.File(kManifestFileName), "maker");
    }
    MemoryGangPorts ports({{2, {}}, {5, {}}});
    int scans = 0;
    // Counts port scans, so the unsigned case can show that the package was refused before any
    // port was looked at.
    ports.beforeScan = [&scans](const std::set<int>&) { ++scans; };
    const GangResult result = Run(ports);
    ASSERT_TRUE(observer_.packageStatus);
    if (!signedPackage) {
      EXPECT_EQ(result, GangResult::Failed);
      EXPECT_EQ(*observer_.packageStatus, SignatureStatus::NoSignature);
      EXPECT_FALSE(observer_.packageRefusal.empty());
      EXPECT_EQ(scans, 0);
      EXPECT_TRUE(ports.logger(2).model.Commands().empty());
      EXPECT_TRUE(questions_.asked.empty());
    } else {
      EXPECT_EQ(result, GangResult::Completed);
      EXPECT_EQ(*observer_.packageStatus, SignatureStatus::Valid);
      EXPECT_TRUE(HoldsFirmware(ports.logger(2).model));
      EXPECT_TRUE(HoldsFirmware(ports.logger(5).model));
    }
  }
}

}  // namespace
}  // namespace qmd::gang
