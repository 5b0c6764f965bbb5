// Whole updates in real time: the built qmd318 against qmd318-sim on a
// pseudo-terminal. Each run takes as long as the logger's pauses make it.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/firmware_files.h"
#include "tests/support/scratch_dir.h"

namespace qmd::test {
namespace {

using namespace std::chrono_literals;

constexpr auto kWholeUpdate = 200s;  // about 75 s of fixed pauses, with room

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Every line ends in exactly one CR LF: no bare CR or LF, no CR CR.
bool LinesEndInOneCrLf(const std::string& text) {
  if (!EndsWith(text, "\r\n")) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')) return false;
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) return false;
  }
  return true;
}

class UpdateEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir_.path() / "dev");
    WriteProgramDir(dir_.path(), firmware_);
  }

  void StartSim(std::vector<std::string> faults = {}) {
    std::vector<std::string> argv = {QMD318_SIM_BINARY,
                                     "--link", Device(),
                                     "--sysfs", dir_.str() + "/sys",
                                     "--flash-out", dir_.str() + "/flash.bin",
                                     "--summary", dir_.str() + "/summary.txt",
                                     "--exit-on-close"};
    argv.insert(argv.end(), faults.begin(), faults.end());
    sim_ = std::make_unique<ChildProcess>(argv);
    ASSERT_TRUE(sim_->started());
    // The sim prints its terminal's path once the link and the tree are in place.
    ASSERT_TRUE(sim_->WaitForOutput("\n", 10s)) << sim_->err();
  }

  // With a short reader, the output's reader reads 20 bytes and goes away.
  std::unique_ptr<ChildProcess> StartUpdate(bool namedPort, bool shortReader = false) {
    std::vector<std::string> argv = {QMD318_BINARY, "update", "--dir", dir_.str(), "--yes"};
    if (namedPort) argv.insert(argv.end(), {"--port", Device()});
    if (shortReader) {
      argv.insert(argv.begin(), {"/bin/bash", "-c",
                                 "\"$@\" | head -c 20 >/dev/null; exit \"${PIPESTATUS[0]}\"", "bash"});
    }
    ChildOptions options;
    options.extraEnv = {"QMD318_SYSFS=" + dir_.str() + "/sys", "QMD318_DEVDIR=" + dir_.str() + "/dev"};
    return std::make_unique<ChildProcess>(argv, options);
  }

  // The sim leaves once the updater has closed the port, then writes its flash.
  void ExpectPortReleased() {
    EXPECT_EQ(sim_->Wait(15s), std::optional<int>(0)) << sim_->err();
  }

  std::string Device() const { return dir_.str() + "/dev/ttyACM0"; }
  std::string Log() const { return ReadFile(dir_.path() / "update.log"); }
  std::string Flash() const { return ReadFile(dir_.path() / "flash.bin"); }
  std::string Summary() const { return ReadFile(dir_.path() / "summary.txt"); }

  ScratchDir dir_;
  const std::vector<std::uint8_t> firmware_ = FirmwareBytes();
  std::unique_ptr<ChildProcess> sim_;
};

TEST_F(UpdateEndToEnd, WholeUpdateThroughDiscovery) {
  StartSim();
  const auto update = StartUpdate(false);
  EXPECT_EQ(update->Wait(kWholeUpdate), std::optional<int>(0)) << update->out() << update->err();
  EXPECT_NE(update->out().find("アップデート成功"), std::string::npos) << update->out();
  ExpectPortReleased();

  const std::string flash = Flash();
  ASSERT_EQ(flash.size(), 0x100000u);
  EXPECT_TRUE(std::equal(firmware_.begin(), firmware_.end(),
                         reinterpret_cast<const std::uint8_t*>(flash.data()) + kFirmwareFirst));

  const std::string log = Log();
  EXPECT_EQ(log.rfind("Update Start\r\n", 0), 0u) << log;
  EXPECT_TRUE(EndsWith(log, "Sb_WriteFlash: 01(09000) OK.\r\nUpdate completed.\r\n")) << log;
  EXPECT_TRUE(LinesEndInOneCrLf(log));
}

// The reader of the output goes away early: that costs neither the update
// nor its log, which runs on to its own end at block 55.
TEST_F(UpdateEndToEnd, BadEchoAtBlock55FailsAfterItsReaderLeft) {
  StartSim({"--bad-echo", "55"});
  const auto update = StartUpdate(true, true);
  EXPECT_EQ(update->Wait(kWholeUpdate), std::optional<int>(1)) << update->out() << update->err();
  EXPECT_NE(update->err().find("ファームウェア書き込み失敗"), std::string::npos) << update->err();
  ExpectPortReleased();

  const std::string log = Log();
  EXPECT_EQ(log.rfind("Update Start\r\n", 0), 0u) << log;
  EXPECT_TRUE(EndsWith(log, "Sb_WriteFlash: 38(16c00) OK.\r\n"
                            "Sb_WriteFlash: Data Compare Error.\r\nUpdate unsuccessful.\r\n"))
      << log;
  EXPECT_TRUE(LinesEndInOneCrLf(log));
}

TEST_F(UpdateEndToEnd, SecondCtrlCStopsAtTheNextWrite) {
  StartSim();
  const auto update = StartUpdate(true);
  ASSERT_TRUE(update->WaitForOutput("しばらくお待ちください。", 30s)) << update->err();
  std::this_thread::sleep_for(3s);  // into the blocks

  update->Signal(SIGINT);
  ASSERT_TRUE(update->WaitForOutput("QMD-260LXは正常に動作しなくなります。", 10s)) << update->err();
  std::this_thread::sleep_for(1500ms);
  EXPECT_TRUE(update->Running());  // the first Ctrl-C only warns

  update->Signal(SIGINT);
  EXPECT_EQ(update->Wait(30s), std::optional<int>(130)) << update->out() << update->err();
  EXPECT_NE(update->err().find("ファームウェア書き込み失敗"), std::string::npos) << update->err();
  EXPECT_NE(update->err().find("もう一度アップデートを行ってください。"), std::string::npos);
  ExpectPortReleased();

  const std::string log = Log();
  EXPECT_EQ(log.rfind("Update Start\r\n", 0), 0u) << log;
  // Whenever the second Ctrl-C lands, the block under way is finished: the
  // stop takes effect at the next block's break byte.
  EXPECT_TRUE(EndsWith(log, "Sb_WriteFlash: Break Command Send Error.\r\n"
                            "Update stopped by the user.\r\nUpdate unsuccessful.\r\n"))
      << log;
  const std::string summary = Summary();
  EXPECT_NE(summary.find("break gaps ms: "), std::string::npos) << summary;
  EXPECT_EQ(summary.find(" -"), std::string::npos) << "a break without its frame:\n" << summary;
}

}  // namespace
}  // namespace qmd::test
