// The service bench in real time against qmd318-sim loggers: `--all` on four
// at once (one faulty) and `--watch` picking up a logger plugged in half-way,
// both running side by side to keep the test near the length of two updates.

#include <gtest/gtest.h>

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

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// A program folder with its own device folder and sysfs tree, and the loggers on it.
class Bench {
 public:
  Bench() {
    std::filesystem::create_directories(dir_.path() / "dev");
    WriteProgramDir(dir_.path(), firmware_);
  }

  // Logger number i is ttyACM<i>, port COM<i+1>.
  void StartSim(int i, std::vector<std::string> extra) {
    std::vector<std::string> argv = {QMD318_SIM_BINARY,
                                     "--link", dir_.File("dev/ttyACM" + std::to_string(i)),
                                     "--sysfs", dir_.File("sys"),
                                     "--flash-out", dir_.File("flash" + std::to_string(i) + ".bin")};
    argv.insert(argv.end(), extra.begin(), extra.end());
    sims_.push_back(std::make_unique<ChildProcess>(argv));
    ASSERT_TRUE(sims_.back()->WaitForOutput("\n", 10s)) << sims_.back()->err();
  }

  std::unique_ptr<ChildProcess> StartUpdate(const std::string& mode) {
    ChildOptions options;
    options.extraEnv = {"QMD318_SYSFS=" + dir_.File("sys"), "QMD318_DEVDIR=" + dir_.File("dev")};
    return std::make_unique<ChildProcess>(
        std::vector<std::string>{QMD318_BINARY, "update", mode, "--dir", dir_.str(), "--yes"},
        options);
  }

  std::string Log(int port) const { return ReadFile(dir_.path() / ("update-COM" + std::to_string(port) + ".log")); }
  bool Completed(int port) const { return EndsWith(Log(port), "Update completed.\r\n"); }
  bool FlashHoldsFirmware(int i) const {
    const std::string flash = ReadFile(dir_.path() / ("flash" + std::to_string(i) + ".bin"));
    return flash.size() == 0x100000 &&
           std::equal(firmware_.begin(), firmware_.end(),
                      reinterpret_cast<const std::uint8_t*>(flash.data()) + kFirmwareFirst);
  }
  ChildProcess& sim(std::size_t i) { return *sims_.at(i); }

 private:
  ScratchDir dir_{"qmd-bench-e2e"};
  const std::vector<std::uint8_t> firmware_ = FirmwareBytes();
  std::vector<std::unique_ptr<ChildProcess>> sims_;
};

TEST(BenchEndToEnd, AllOnFourAndWatchPicksUpALateLogger) {
  Bench all;
  for (int i = 0; i < 4; ++i) {
    all.StartSim(i, i == 2 ? std::vector<std::string>{"--exit-on-close", "--bad-echo", "30"}
                           : std::vector<std::string>{"--exit-on-close"});
  }
  Bench watched;
  // Loggers on a watched bench stay plugged in after their update.
  watched.StartSim(0, {});

  const auto allRun = all.StartUpdate("--all");
  const auto watchRun = watched.StartUpdate("--watch");
  // Half-way through the first logger's blocks.
  ASSERT_TRUE(watchRun->WaitForOutput("30/60 ブロック", 120s)) << watchRun->out();
  watched.StartSim(1, {});

  // --all: the three healthy loggers complete, the faulty one fails at block 30.
  EXPECT_EQ(allRun->Wait(200s), std::optional<int>(1)) << allRun->out() << allRun->err();
  EXPECT_EQ(Count(allRun->out(), "アップデートを行うと記録データが消去されます。"), 1u) << allRun->out();
  EXPECT_NE(allRun->out().find("COM1、COM2、COM3、COM4: "), std::string::npos) << allRun->out();
  EXPECT_NE(allRun->err().find("COM3: ファームウェア書き込み失敗"), std::string::npos) << allRun->err();
  for (const int port : {1, 2, 4}) {
    SCOPED_TRACE(port);
    EXPECT_TRUE(all.Completed(port)) << all.Log(port);
    EXPECT_EQ(Count(all.Log(port), ") OK.\r\n"), 60u);
    EXPECT_EQ(all.sim(static_cast<std::size_t>(port - 1)).Wait(15s), std::optional<int>(0));
    EXPECT_TRUE(all.FlashHoldsFirmware(port - 1));
  }
  EXPECT_TRUE(EndsWith(all.Log(3), "Sb_WriteFlash: Data Compare Error.\r\nUpdate unsuccessful.\r\n"))
      << all.Log(3);
  EXPECT_NE(allRun->out().find("COM3    失敗"), std::string::npos) << allRun->out();

  // --watch: the late logger is updated once it appears; then Ctrl-C ends the watch.
  const auto deadline = std::chrono::steady_clock::now() + 120s;
  while (!(watched.Completed(1) && watched.Completed(2)) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(1s);
  }
  ASSERT_TRUE(watched.Completed(1) && watched.Completed(2)) << watchRun->out() << watchRun->err();
  std::this_thread::sleep_for(3s);  // a few more looks at two loggers already done
  watchRun->Signal(SIGINT);
  EXPECT_EQ(watchRun->Wait(30s), std::optional<int>(0)) << watchRun->out() << watchRun->err();
  const std::string out = watchRun->out();
  const std::string summary = out.substr(out.rfind("ポート  結果"));
  EXPECT_EQ(Count(summary, "COM1    成功"), 1u) << summary;
  EXPECT_EQ(Count(summary, "COM2    成功"), 1u) << summary;
  EXPECT_EQ(Count(summary, "\nCOM"), 2u) << summary;
  for (const int port : {1, 2}) EXPECT_EQ(Count(watched.Log(port), "Update Start"), 1u);
}

}  // namespace
}  // namespace qmd::test
