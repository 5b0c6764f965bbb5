// Loggers known by their USB location: `qmd318 ports` shows it, `--port
// usb:LOCATION` picks the logger in that socket, and a report names it.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/firmware_files.h"
#include "tests/support/scratch_dir.h"

namespace qmd::test {
namespace {

using namespace std::chrono_literals;

class LocatedRun : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteProgramDir(dir_.path(), FirmwareBytes());
    // Another model in socket 1-1.2, a QMD-318 in 1-1.4.
    StartSim("ttyACM1", "1-1.2", {"--model", "0467"});
    StartSim("ttyACM3", "1-1.4", {"--serial", "QMD0042"});
  }

  void StartSim(const std::string& tty, const std::string& location,
                std::vector<std::string> extra) {
    std::vector<std::string> argv = {QMD318_SIM_BINARY, "--link", dir_.str() + "/dev/" + tty,
                                     "--sysfs", dir_.str() + "/sys", "--usb-location", location};
    argv.insert(argv.end(), extra.begin(), extra.end());
    sims_.push_back(std::make_unique<ChildProcess>(argv));
    ASSERT_TRUE(sims_.back()->WaitForOutput("\n", 10s)) << sims_.back()->err();
  }

  ChildResult Run(std::vector<std::string> argv) const {
    argv.insert(argv.begin(), QMD318_BINARY);
    ChildOptions options;
    options.extraEnv = {"QMD318_SYSFS=" + dir_.str() + "/sys",
                        "QMD318_DEVDIR=" + dir_.str() + "/dev"};
    return RunChild(argv, options, 20s);
  }

  ScratchDir dir_;
  std::vector<std::unique_ptr<ChildProcess>> sims_;
};

TEST_F(LocatedRun, PortsShowLocationsAndUpdatePicksBySocket) {
  const std::string dev = dir_.str() + "/dev";
  const ChildResult ports = Run({"ports"});
  // The listing, then the resource library line.
  const std::size_t last = ports.out.rfind("resource library: ");
  ASSERT_NE(last, std::string::npos) << ports.out;
  EXPECT_EQ(ports.out.substr(0, last), "COM2\t" + dev + "/ttyACM1\t空き\tusb:1-1.2\n" +
                           "COM4\t" + dev + "/ttyACM3\t空き\tusb:1-1.4\tserial:QMD0042\n");

  const struct {
    const char* port;
    int status;
    const char* words;
  } cases[] = {
      {"usb:1-1.4", 0, "(port 4)"},
      {"usb:1-1.2", 1, "QMD-318 Error(-2)"},
      {"usb:1-1.9", 1, "QMD-318 が接続されていません。"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.port);
    const ChildResult run = Run({"update", "--dir", dir_.str(), "--dry-run", "--port", c.port});
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE((run.out + run.err).find(c.words), std::string::npos) << run.out << run.err;
  }
}

// One update's record: the other model fails at once, which is quick.
TEST_F(LocatedRun, ReportOfOneUpdateNamesItsSocket) {
  const std::string report = dir_.File("report.jsonl");
  const ChildResult run =
      Run({"update", "--dir", dir_.str(), "--yes", "--port", "usb:1-1.2", "--report", report});
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find("COM2 のQMD-318（" + dir_.str() + "/dev/ttyACM1、usb 1-1.2）"),
            std::string::npos)
      << run.err;
  const std::string text = ReadFile(report);
  ASSERT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
  const nlohmann::json record = nlohmann::json::parse(text);
  EXPECT_EQ(record.at("port"), 2);
  EXPECT_EQ(record.at("location"), "1-1.2");
  EXPECT_EQ(record.at("serial"), nullptr);
  EXPECT_EQ(record.at("result"), "failed");
  EXPECT_EQ(record.at("last_log_line"), "Sb_IsConnect_QMD318: Not QMD-318.");
  EXPECT_EQ(record.at("identity"), "0467010000000000");
  EXPECT_EQ(record.at("crc32"), nullptr);
  EXPECT_EQ(record.at("log"), dir_.File("update.log"));
}

}  // namespace
}  // namespace qmd::test
