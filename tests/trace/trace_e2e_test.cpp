// A whole update recorded against qmd318-sim, then replayed by qmd318-sim
// --replay: the updater must end the same way and write the same log file.
// Two updates in real time, about two and a half minutes.

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/child_process.h"
#include "tests/support/firmware_files.h"
#include "tests/support/scratch_dir.h"

namespace qmd::test {
namespace {

using namespace std::chrono_literals;

TEST(TraceEndToEnd, AReplayedWholeUpdateWritesTheSameLogAndExitsTheSame) {
  const ScratchDir dir("qmd-trace-e2e");
  std::filesystem::create_directories(dir.path() / "dev");
  WriteProgramDir(dir.path(), FirmwareBytes());
  const std::string device = dir.File("dev/ttyACM0");
  const std::string trace = dir.File("update.jsonl");
  const std::vector<std::string> update = {QMD318_BINARY, "update", "--dir", dir.str(),
                                           "--port", device, "--yes"};

  const auto run = [&](std::vector<std::string> simArgs, bool record) {
    std::vector<std::string> argv = {QMD318_SIM_BINARY, "--link", device};
    argv.insert(argv.end(), simArgs.begin(), simArgs.end());
    ChildProcess sim(argv);
    EXPECT_TRUE(sim.WaitForOutput("\n", 10s)) << sim.err();
    std::vector<std::string> updateArgs = update;
    if (record) updateArgs.insert(updateArgs.end(), {"--trace", trace});
    const ChildResult result = RunChild(updateArgs, {}, 200s);
    EXPECT_EQ(sim.Wait(15s), std::optional<int>(0)) << sim.err();
    const std::string log = dir.Read("update.log");
    std::filesystem::remove(dir.path() / "update.log");
    return std::make_pair(result.status, log);
  };

  const auto recorded = run({"--pace", "--exit-on-close"}, true);
  ASSERT_EQ(recorded.first, 0);
  ASSERT_TRUE(recorded.second.ends_with("Update completed.\r\n"));
  const auto replayed = run({"--replay", trace, "--fast"}, false);
  EXPECT_EQ(replayed.first, recorded.first);
  EXPECT_EQ(replayed.second, recorded.second);
}

}  // namespace
}  // namespace qmd::test
