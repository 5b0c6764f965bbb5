// qmd318 update against inputs and loggers that end it early: what a user
// reads on the terminal, and that nothing waits.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/firmware_files.h"
#include "tests/support/scratch_dir.h"

namespace qmd::test {
namespace {

using namespace std::chrono_literals;

class UpdateRun : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir_.path() / "dev");
    std::filesystem::create_directories(dir_.path() / "sys");
  }

  ChildResult Update(const std::vector<std::string>& extra) const {
    std::vector<std::string> argv = {QMD318_BINARY, "update", "--dir", dir_.str(), "--yes"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    ChildOptions options;
    options.extraEnv = {"QMD318_SYSFS=" + dir_.str() + "/sys",
                        "QMD318_DEVDIR=" + dir_.str() + "/dev"};
    return RunChild(argv, options, 20s);
  }

  ScratchDir dir_;
};

// A FIFO would block the read for good: refused at once, and named.
TEST_F(UpdateRun, ControlFileThatIsAFifoIsNamedNotWaitedOn) {
  ASSERT_EQ(::mkfifo((dir_.path() / "Update318Mng.txt").c_str(), 0600), 0);
  const ChildResult run = Update({});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("制御ファイルが異常です。\nqmd318: " + dir_.str() +
                         "/Update318Mng.txt: is not a regular file\n"),
            std::string::npos)
      << run.err;
}

// Another model answers: the error is printed, no question asked (its answer
// would change nothing), and the log that cannot be created is reported.
TEST_F(UpdateRun, IdentityErrorIsNotAskedAndAMissingLogIsReported) {
  WriteProgramDir(dir_.path(), FirmwareBytes());
  WriteFile(dir_.path() / "Update318Mng.txt",
            "#FK MOT\r\n#FN firmware.mot\r\n#LG no-such-folder/update.log\r\n");
  const std::string device = dir_.str() + "/dev/ttyACM0";
  ChildProcess sim({QMD318_SIM_BINARY, "--link", device, "--model", "0467", "--exit-on-close"});
  ASSERT_TRUE(sim.WaitForOutput("\n", 10s)) << sim.err();

  const ChildResult run = Update({"--port", device});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("QMD-318 Error(-2)\n"), std::string::npos) << run.err;
  EXPECT_EQ(run.out.find("[y/N]"), std::string::npos) << run.out;
  EXPECT_NE(run.err.find("qmd318: ログファイル " + dir_.str() +
                         "/no-such-folder/update.log を作成できませんでした\n"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(sim.Wait(10s), std::optional<int>(0)) << sim.err();
}

// A package's log name that leads out of it or onto its own files is a log
// that cannot be created: said, and nothing is written there.
TEST_F(UpdateRun, HostileLogNamesWriteNothing) {
  WriteProgramDir(dir_.path(), FirmwareBytes());
  const std::string outside = dir_.str() + "-victim.txt";
  WriteFile(outside, "victim\n");
  const std::string firmware = ReadFile(dir_.path() / "firmware.mot");
  for (const std::string& name :
       {"../" + dir_.path().filename().string() + "-victim.txt", outside, std::string("firmware.mot"),
        std::string("Update318Mng.txt")}) {
    SCOPED_TRACE(name);
    const std::string control = "#FK MOT\r\n#FN firmware.mot\r\n#LG " + name + "\r\n";
    WriteFile(dir_.path() / "Update318Mng.txt", control);
    const std::string device = dir_.str() + "/dev/ttyACM0";
    ChildProcess sim({QMD318_SIM_BINARY, "--link", device, "--model", "0467", "--exit-on-close"});
    ASSERT_TRUE(sim.WaitForOutput("\n", 10s)) << sim.err();

    const ChildResult run = Update({"--port", device});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(name + " を作成できませんでした\n"), std::string::npos) << run.err;
    EXPECT_EQ(ReadFile(outside), "victim\n");
    EXPECT_EQ(ReadFile(dir_.path() / "firmware.mot"), firmware);
    EXPECT_EQ(ReadFile(dir_.path() / "Update318Mng.txt"), control);
    EXPECT_EQ(sim.Wait(10s), std::optional<int>(0)) << sim.err();
  }
  std::filesystem::remove(outside);
}

// --trace naming the control file: refused before anything runs, and the
// control file is left as it was.
TEST_F(UpdateRun, TraceOverThePackageIsRefusedBeforeAnything) {
  WriteProgramDir(dir_.path(), FirmwareBytes());
  const std::string control = ReadFile(dir_.path() / "Update318Mng.txt");
  const std::string firmware = ReadFile(dir_.path() / "firmware.mot");
  for (const char* name : {"Update318Mng.txt", "firmware.mot"}) {
    const ChildResult run = Update({"--trace", dir_.str() + "/" + name});
    EXPECT_EQ(run.status, 1) << name;
    EXPECT_NE(run.err.find("qmd318: 通信を記録できません: "), std::string::npos) << run.err;
  }
  EXPECT_EQ(ReadFile(dir_.path() / "Update318Mng.txt"), control);
  EXPECT_EQ(ReadFile(dir_.path() / "firmware.mot"), firmware);
}

// A reader that has gone before the first line (`| head -c 0`): the writes
// to standard output fail, and the run still ends as the logger dictates,
// with its messages on standard error and its log on disk. Fast, so that the
// sanitizer pass runs it too.
TEST_F(UpdateRun, ClosedOutputPipeCostsNeitherTheRunNorItsLog) {
  WriteProgramDir(dir_.path(), FirmwareBytes());
  const std::string device = dir_.str() + "/dev/ttyACM0";
  ChildProcess sim({QMD318_SIM_BINARY, "--link", device, "--refuse", "70", "--exit-on-close"});
  ASSERT_TRUE(sim.WaitForOutput("\n", 10s)) << sim.err();

  ChildOptions options;
  options.readerGone = true;
  const ChildResult run = RunChild({QMD318_BINARY, "update", "--dir", dir_.str(), "--yes",
                                    "--port", device},
                                   options, 20s);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find("検査モード移行エラー"), std::string::npos) << run.err;
  EXPECT_EQ(ReadFile(dir_.path() / "update.log"),
            "Update Start\r\nSb_CheckRecvData: NAK Receive.\r\nUpdate unsuccessful.\r\n");
  EXPECT_EQ(sim.Wait(10s), std::optional<int>(0)) << sim.err();
}

}  // namespace
}  // namespace qmd::test
