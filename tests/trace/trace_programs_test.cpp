// The built programs: qmd318 update --trace killed halfway, qmd318-sim
// --replay holding the updater to a kept trace, and qmd318 update --dry-run,
// each against the emulated logger on a pseudo-terminal (a few seconds each).

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <memory>
#include <thread>

#include "tests/support/child_process.h"
#include "tests/support/firmware_files.h"
#include "tests/support/scratch_dir.h"
#include "trace/trace_reader.h"

namespace qmd::test {
namespace {

using namespace std::chrono_literals;

// CRC-32 of FirmwareBytes() over 0x9000..0x17FFF, by python3's zlib.crc32.
constexpr const char* kFirmwareCrc = "84977d60";

class TracePrograms : public ::testing::Test {
 protected:
  void SetUp() override { std::filesystem::create_directories(dir_.path() / "dev"); }

  void StartSim(std::vector<std::string> options) {
    std::vector<std::string> argv = {QMD318_SIM_BINARY, "--link", Device(), "--exit-on-close",
                                     "--summary", dir_.File("summary.txt")};
    if (std::find(options.begin(), options.end(), "--replay") != options.end()) argv.resize(3);
    argv.insert(argv.end(), options.begin(), options.end());
    sim_ = std::make_unique<ChildProcess>(argv);
    ASSERT_TRUE(sim_->started());
    ASSERT_TRUE(sim_->WaitForOutput("\n", 10s)) << sim_->err();
  }

  std::vector<std::string> Update(std::vector<std::string> extra) const {
    std::vector<std::string> argv = {QMD318_BINARY, "update", "--dir", dir_.str(), "--port",
                                     Device(), "--yes"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    return argv;
  }

  std::string Device() const { return dir_.File("dev/ttyACM0"); }

  ScratchDir dir_{"qmd-trace-programs"};
  std::unique_ptr<ChildProcess> sim_;
};

TEST_F(TracePrograms, ATraceKilledWithTheUpdaterKeepsEveryCompleteRecord) {
  WriteProgramDir(dir_.path(), FirmwareBytes());
  StartSim({});
  const std::string path = dir_.File("t.jsonl");
  ChildProcess updater(Update({"--trace", path}));
  // Into the block writes: the first block frame is 2 KiB of hex on one line.
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (ReadFile(path).size() < 6000 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(20ms);
  }
  updater.Signal(SIGKILL);
  updater.Wait(10s);

  const std::string text = ReadFile(path);
  ASSERT_GE(text.size(), 6000u);
  Trace trace;
  std::string error;
  ASSERT_TRUE(ReadTraceFile(path, trace, error)) << error;
  // Records are written whole, so a kill leaves none half-written.
  EXPECT_FALSE(trace.cutShort);
  EXPECT_EQ(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')),
            trace.records.size() + 1);
  ASSERT_GE(trace.records.size(), 14u);
  EXPECT_EQ(trace.records[1].op, TraceOp::Open);
  EXPECT_EQ(trace.records[1].device, Device());
  EXPECT_NE(trace.records.back().op, TraceOp::Close);
  // The log file, written line by line, tells the truth up to the kill.
  const std::string log = ReadFile(dir_.path() / "update.log");
  EXPECT_TRUE(log.starts_with("Update Start\r\n")) << log;
  EXPECT_EQ(log.find("Update completed."), std::string::npos) << log;
}

TEST_F(TracePrograms, ReplayOfAKeptTraceStopsAtTheBlockWhoseFirmwareChanged) {
  // The kept good update was recorded with this firmware (scripts/make_firmware.py).
  std::vector<std::uint8_t> firmware = FirmwareBytes();
  firmware[0x17C00 + 700 - 0x9000] ^= 0x01;
  WriteProgramDir(dir_.path(), firmware);
  StartSim({"--replay", std::string(QMD_TRACE_DIR) + "/good_update.jsonl", "--fast"});
  const ChildResult updater = RunChild(Update({}), {}, 60s);
  EXPECT_EQ(updater.status, 1);
  EXPECT_EQ(sim_->Wait(10s), std::optional<int>(1));
  EXPECT_NE(sim_->err().find("replay: request 8 (command 0xc5, block 60) differs at byte 705 "
                             "(data byte 700, image offset 0x17ebc): recorded "),
            std::string::npos)
      << sim_->err();
  EXPECT_TRUE(ReadFile(dir_.path() / "update.log").ends_with("Update unsuccessful.\r\n"));
}

// A trace cut inside a record (the recording updater was killed): the
// simulator says so, naming the line, and replays the records before it.
TEST_F(TracePrograms, ReplayOfACutTraceSaysSo) {
  WriteProgramDir(dir_.path(), FirmwareBytes());
  const std::string whole = ReadFile(std::string(QMD_TRACE_DIR) + "/stray_byte.jsonl");
  const std::size_t lastLine = whole.rfind('\n', whole.size() - 2) + 1;
  const std::string cut = dir_.File("cut.jsonl");
  WriteFile(cut, whole.substr(0, lastLine + 5));
  const auto lines =
      std::count(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(lastLine), '\n');
  StartSim({"--replay", cut, "--fast"});
  EXPECT_NE(sim_->err().find(cut + ":" + std::to_string(lines + 1) +
                             ": the trace is cut short inside this record; replaying the " +
                             std::to_string(lines - 1) + " records before it"),
            std::string::npos)
      << sim_->err();
  sim_->Signal(SIGTERM);
  sim_->Wait(10s);
}

// Kept failure traces replayed through the pseudo-terminal: the updater
// writes the recorded log each time. Answered at once: the replay checks only
// the requests' bytes, and the recorded delays are replayed against the
// updater's pauses and reads in memory (kept_traces_test.cpp).
TEST_F(TracePrograms, ReplayedFailuresWriteTheRecordedLog) {
  WriteProgramDir(dir_.path(), FirmwareBytes());
  for (const char* name : {"stray_byte", "recording_stopped_bad_echo", "pulled_cable"}) {
    SCOPED_TRACE(name);
    const std::string trace = std::string(QMD_TRACE_DIR) + "/" + name;
    StartSim({"--replay", trace + ".jsonl", "--fast"});
    const ChildResult updater = RunChild(Update({}), {}, 60s);
    EXPECT_EQ(updater.status, 1);
    EXPECT_EQ(sim_->Wait(10s), std::optional<int>(0)) << sim_->err();
    EXPECT_EQ(ReadFile(dir_.path() / "update.log"), ReadFile(trace + ".log"));
    std::filesystem::remove(dir_.path() / "update.log");
  }
}

TEST_F(TracePrograms, DryRunIdentifiesAndChecksWithoutErasingOrWriting) {
  WriteProgramDir(dir_.path(), FirmwareBytes());
  for (const bool recording : {false, true}) {
    SCOPED_TRACE(recording ? "recording logger" : "idle logger");
    StartSim(recording ? std::vector<std::string>{"--recording"} : std::vector<std::string>{});
    const ChildResult run = RunChild(Update({"--dry-run"}), {}, 30s);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(sim_->Wait(10s), std::optional<int>(0));
    const std::string expected =
        "Port:            " + Device() + " (port 1)\n"
        "Device:          QMD-318, identification 67 04 01 00 00 00 00 00\n"
        "Firmware file:   " + dir_.str() + "/firmware.mot (MOT)\n"
        "Sent window:     0x09000-0x17fff, 61440 bytes, 61173 of them not zero\n"
        "Outside it:      0 bytes not zero, never sent\n"
        "CRC-32 of sent:  " + kFirmwareCrc + "\n"
        "Package:         unsigned\n"
        "An update would go ahead; nothing was erased or written.\n";
    EXPECT_EQ(run.out, expected);
    // The logger saw the identification and nothing else.
    EXPECT_TRUE(ReadFile(dir_.path() / "summary.txt").starts_with("commands: 35\nblocks:\n"))
        << ReadFile(dir_.path() / "summary.txt");
    EXPECT_FALSE(std::filesystem::exists(dir_.path() / "update.log"));
  }
}

// A raw image fills the image from address 0: what lies below the window is
// loaded but never sent, and the dry run counts it apart.
TEST_F(TracePrograms, DryRunCountsTheBytesOutsideTheSentWindow) {
  std::string image(0x9000, '\x11');
  const std::vector<std::uint8_t> firmware = FirmwareBytes();
  image.append(firmware.begin(), firmware.end());
  image.append(0x100, '\x22');
  WriteFile(dir_.path() / "fw.bin", image);
  WriteFile(dir_.path() / "Update318Mng.txt", "#TT T\r\n#FK BIN\r\n#FN fw.bin\r\n#LG update.log\r\n");
  StartSim({});
  const ChildResult run = RunChild(Update({"--dry-run"}), {}, 30s);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("/fw.bin (BIN)\n"
                         "Sent window:     0x09000-0x17fff, 61440 bytes, 61173 of them not zero\n"
                         "Outside it:      37120 bytes not zero, never sent\n"
                         "CRC-32 of sent:  " + std::string(kFirmwareCrc) + "\n"),
            std::string::npos)
      << run.out;
}

TEST_F(TracePrograms, DryRunFailsWithTheUpdatesOwnMessages) {
  WriteProgramDir(dir_.path(), FirmwareBytes());
  WriteFile(dir_.path() / "update.log", "earlier\r\n");
  StartSim({"--model", "0467"});
  const ChildResult wrongModel = RunChild(Update({"--dry-run"}), {}, 30s);
  EXPECT_EQ(wrongModel.status, 1);
  EXPECT_NE((wrongModel.out + wrongModel.err).find("QMD-318 Error(-2)"), std::string::npos);
  EXPECT_NE(wrongModel.err.find("Sb_IsConnect_QMD318: Not QMD-318."), std::string::npos)
      << wrongModel.err;
  EXPECT_EQ(sim_->Wait(10s), std::optional<int>(0));

  WriteFile(dir_.path() / "firmware.mot", "S1 not a record\r\n");
  StartSim({});
  const ChildResult badFirmware = RunChild(Update({"--dry-run"}), {}, 30s);
  EXPECT_EQ(badFirmware.status, 1);
  EXPECT_NE((badFirmware.out + badFirmware.err).find("バイナリ変換エラー"), std::string::npos)
      << badFirmware.out << badFirmware.err;
  EXPECT_EQ(sim_->Wait(10s), std::optional<int>(0));

  // Cut at a line end: good records, no end record.
  const std::string whole = FirmwareSRecord(FirmwareBytes());
  WriteFile(dir_.path() / "firmware.mot", whole.substr(0, whole.find("\r\n", whole.size() / 2) + 2));
  StartSim({});
  const ChildResult cutFirmware = RunChild(Update({"--dry-run"}), {}, 30s);
  EXPECT_EQ(cutFirmware.status, 1);
  EXPECT_NE(cutFirmware.err.find("Sb_Convert_File: End Record Error"), std::string::npos)
      << cutFirmware.out << cutFirmware.err;
  EXPECT_EQ(ReadFile(dir_.path() / "update.log"), "earlier\r\n");
}

}  // namespace
}  // namespace qmd::test
