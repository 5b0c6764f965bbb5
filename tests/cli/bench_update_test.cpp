// The bench: several whole updates at once, each on its own thread, its own
// in-memory logger and its own manual clock.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cli/bench_update.h"
#include "cli/multi_progress.h"
#include "device/frame.h"
#include "resources/catalogue.h"
#include "tests/cli/bench_fixture.h"

namespace qmd::cli {
namespace {

TEST_F(BenchTest, FourAtOnceOneFailingAtBlock30) {
  LoggerOptions faulty;
  faulty.badEchoBlock = 30;
  gang::MemoryGangPorts ports({{3, {}}, {5, faulty}, {7, {}}, {8, {}}});
  CapturedStreams streams;
  EXPECT_EQ(Run(ports, streams, true), kBenchFailed);

  const std::string out = streams.out();
  // One erase question for all four, answered before any of them was erased.
  EXPECT_EQ(Count(out, LoadText(msg::kConfirmErase)), 1u) << out;
  EXPECT_NE(out.find("COM3, COM5, COM7, COM8: " + LoadText(msg::kConfirmErase) + " [y/N] y"),
            std::string::npos)
      << out;
  EXPECT_NE(streams.err().find("COM5: " + LoadText(msg::kWriteFailed)), std::string::npos);

  for (const int port : {3, 7, 8}) {
    SCOPED_TRACE(port);
    const std::string log = Log(port);
    EXPECT_EQ(log.rfind("Update Start\r\n", 0), 0u) << log;
    EXPECT_TRUE(EndsWith(log, "Sb_WriteFlash: 01(09000) OK.\r\nUpdate completed.\r\n")) << log;
    // Another logger's lines would show as more than one start or sixty blocks.
    EXPECT_EQ(Count(log, "Update Start"), 1u);
    EXPECT_EQ(Count(log, "Sb_WriteFlash: "), 60u);
    EXPECT_TRUE(HoldsFirmware(ports.logger(port).model));
  }
  const std::string failed = Log(5);
  EXPECT_EQ(Count(failed, "Update Start"), 1u);
  EXPECT_EQ(Count(failed, ") OK."), 30u) << failed;  // blocks 60 to 31
  EXPECT_TRUE(EndsWith(failed, "Sb_WriteFlash: 1f(10800) OK.\r\nSb_WriteFlash: Data Compare Error.\r\n"
                               "Update unsuccessful.\r\n"))
      << failed;

  // The summary: each port once, with its result and its own log file.
  const std::string summary = out.substr(out.rfind("port    result"));
  for (const auto& [port, result] :
       std::vector<std::pair<int, std::string>>{{3, "completed"}, {5, "failed"}, {7, "completed"},
                                                {8, "completed"}}) {
    EXPECT_EQ(Count(summary, PortLabel(port) + " "), 1u) << summary;
    EXPECT_NE(summary.find(PortLabel(port) + "    " + result), std::string::npos) << summary;
    EXPECT_NE(summary.find(dir_.File("update-" + PortLabel(port) + ".log")), std::string::npos);
  }
  // Why COM5 failed, in the summary's reason column; "-" for the others.
  EXPECT_NE(summary.find(" write failed at block 31/60 " + dir_.File("update-COM5.log")),
            std::string::npos)
      << summary;
  EXPECT_EQ(Count(summary, " -" + std::string(27, ' ') + dir_.str()), 3u) << summary;
  // Each time on its own logger's clock: a whole update is about 73.6 s.
  EXPECT_NE(summary.find("completed  1:13."), std::string::npos) << summary;
}

// The firmware is loaded once; when that fails every logger's update fails as
// its own load would have: same box, same log lines, nothing erased.
TEST_F(BenchTest, FailedFirmwareLoadIsReportedByEveryUpdate) {
  const struct {
    const char* name;
    const char* control;
    std::string line;
    std::uint16_t box;
  } cases[] = {
      {"checksum", "#FK MOT\r\n#FN bad.mot\r\n#LG update.log\r\n", "Sb_Convert_File: Check Sum Error",
       msg::kConversionError},
      {"missing bin", "#FK BIN\r\n#FN none.bin\r\n#LG update.log\r\n",
       "Sb_Update_Exe: Firmware Bin File(" + dir_.File("none.bin") + ") Error.", msg::kFirmwareFileError},
  };
  test::WriteFile(dir_.path() / "bad.mot", "S1130000000102030405060708090A0B0C0D0E0F00\r\n");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::WriteFile(dir_.path() / "Update318Mng.txt", c.control);
    gang::MemoryGangPorts ports({{1, {}}, {2, {}}});
    CapturedStreams streams;
    EXPECT_EQ(Run(ports, streams, true), kBenchFailed);
    for (const int port : {1, 2}) {
      EXPECT_EQ(Log(port), "Update Start\r\n" + c.line + "\r\nUpdate unsuccessful.\r\n");
      EXPECT_NE(streams.err().find(PortLabel(port) + ": " + LoadText(c.box)), std::string::npos);
      EXPECT_EQ(ports.logger(port).model.Commands(), std::vector<std::uint8_t>{kCmdIdentify});
    }
    EXPECT_EQ(Count(streams.out(), LoadText(msg::kConfirmErase)), 0u);
  }
}

struct QuestionCase {
  std::string name;
  bool yes;
  bool terminal;
  std::string input;
  bool completed;
};

class BenchQuestionTest : public BenchTest, public ::testing::WithParamInterface<QuestionCase> {};

// Logger 2 is recording: after the common erase question it is asked about on its own.
TEST_P(BenchQuestionTest, EraseQuestionOnceRecordingLoggerOnItsOwn) {
  const QuestionCase& c = GetParam();
  LoggerOptions recording;
  recording.recording = true;
  gang::MemoryGangPorts ports({{1, {}}, {2, recording}, {3, {}}});
  CapturedStreams streams(c.input, c.terminal);
  EXPECT_EQ(Run(ports, streams, c.yes), c.completed ? kBenchCompleted : kBenchFailed);

  const std::string out = streams.out();
  const std::string erase = "COM1, COM2, COM3: " + LoadText(msg::kConfirmErase);
  const std::string stopRecording = "COM2: " + LoadText(msg::kConfirmStopRecording);
  EXPECT_EQ(Count(out, LoadText(msg::kConfirmErase)), 1u) << out;
  ASSERT_NE(out.find(erase), std::string::npos) << out;
  if (c.completed) {
    EXPECT_EQ(Count(out, LoadText(msg::kConfirmStopRecording)), 1u) << out;
    EXPECT_GT(out.find(stopRecording), out.find(erase)) << out;
  }
  for (const int port : {1, 2, 3}) {
    SCOPED_TRACE(port);
    const LoggerModel& model = ports.logger(port).model;
    EXPECT_EQ(model.Blocks().size(), c.completed ? 60u : 0u);
    // A No to the erase question: nothing beyond the identity check reached the logger.
    if (!c.completed) {
      EXPECT_EQ(model.Commands(), std::vector<std::uint8_t>{kCmdIdentify});
    }
    EXPECT_TRUE(EndsWith(Log(port), c.completed ? "Update completed.\r\n" : "Update unsuccessful.\r\n"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cli, BenchQuestionTest,
    ::testing::Values(QuestionCase{"YesOption", true, false, "", true},
                      QuestionCase{"AnsweredOnTheTerminal", false, true, "y\ny\n", true},
                      QuestionCase{"NoOnTheTerminal", false, true, "n\n", false},
                      QuestionCase{"NoTerminalNoYes", false, false, "y\ny\n", false}),
    [](const auto& info) { return info.param.name; });

TEST_F(BenchTest, StopEndsEveryUpdateAtItsNextExchange) {
  gang::MemoryGangPorts ports({{1, {}}, {2, {}}});
  // Both loggers get to block 20 before the stop, whichever thread runs faster.
  std::mutex mutex;
  std::condition_variable arrived;
  std::set<int> atBlock20;
  ports.onWrite = [&](int port, std::size_t blocks) {
    if (blocks != 20) return;
    std::unique_lock lock(mutex);
    if (!atBlock20.insert(port).second) return;
    arrived.notify_all();
    arrived.wait(lock, [&] { return atBlock20.size() == 2; });
    watch_->RequestStop();
  };
  CapturedStreams streams;
  EXPECT_EQ(Run(ports, streams, true), kBenchStopped);
  for (const int port : {1, 2}) {
    SCOPED_TRACE(port);
    // The stop comes during the 21st block's break byte; that block's frame still goes out.
    EXPECT_EQ(ports.logger(port).model.Blocks().size(), 21u);
    EXPECT_TRUE(EndsWith(Log(port), "Update stopped by the user.\r\nUpdate unsuccessful.\r\n"))
        << Log(port);
  }
  const std::string out = streams.out();
  EXPECT_NE(out.find("COM1    stopped"), std::string::npos) << out;
  EXPECT_NE(out.find("COM2    stopped"), std::string::npos) << out;
  EXPECT_NE(streams.err().find(LoadText(msg::kUpdateAgain)), std::string::npos);
}

// Logger 1 is there from the start; 2 is plugged in once 1 is done; 1 is
// pulled and plugged in again once 2 is done; then Ctrl-C ends the watch.
TEST_F(BenchTest, WatchUpdatesEachLoggerOncePerPlugIn) {
  gang::MemoryGangPorts ports({{1, {}}, {2, {}}});
  ports.plugged = {1};
  int stage = 0;
  const auto ended = [&ports](int port) { return ports.logger(port).updatesEnded.load(); };
  ports.beforeScan = [&](const std::set<int>&) {
    if (stage == 0 && ended(1) == 1) {
      ports.plugged = {1, 2};
      stage = 1;
    } else if (stage == 1 && ended(2) == 1) {
      ports.plugged = {2};
      stage = 2;
    } else if (stage == 2) {
      ports.plugged = {1, 2};
      stage = 3;
    } else if (stage == 3 && ended(1) == 2 && ended(2) == 1) {
      stage = 4;
      std::raise(SIGINT);
    }
  };
  CapturedStreams streams;
  EXPECT_EQ(Run(ports, streams, true, true), kBenchCompleted);
  EXPECT_EQ(stage, 4);
  EXPECT_EQ(ports.logger(1).model.Blocks().size(), 120u);
  EXPECT_EQ(ports.logger(2).model.Blocks().size(), 60u);
  const std::string out = streams.out();
  const std::string summary = out.substr(out.rfind("port    result"));
  EXPECT_EQ(Count(summary, "COM1    completed"), 2u) << summary;
  EXPECT_EQ(Count(summary, "COM2    completed"), 1u) << summary;
}

// Ctrl-C once while watching and an update runs: that update goes on to its
// end, and a logger plugged in after the Ctrl-C is not taken on.
TEST_F(BenchTest, WatchCtrlCDuringAnUpdateLetsItEndAndTakesOnNoNewLogger) {
  gang::MemoryGangPorts ports({{1, {}}, {2, {}}});
  ports.plugged = {1};
  std::atomic<std::size_t> blocksOf1{0};
  std::atomic<bool> pressed{false};
  // The update holds at block 20 until the Ctrl-C has been pressed.
  ports.onWrite = [&](int port, std::size_t blocks) {
    if (port != 1) return;
    blocksOf1 = blocks;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (blocks == 20 && !pressed && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  };
  bool scannedAfter = false;
  ports.beforeScan = [&](const std::set<int>&) {
    if (pressed) {
      // Only a watch that still looks gets here: it finds logger 2.
      scannedAfter = true;
      ports.plugged = {1, 2};
    } else if (blocksOf1 >= 20) {
      std::raise(SIGINT);
      pressed = true;
    }
  };
  CapturedStreams streams;
  EXPECT_EQ(Run(ports, streams, true, true), kBenchCompleted);
  EXPECT_TRUE(pressed);
  EXPECT_FALSE(scannedAfter);
  EXPECT_EQ(ports.logger(1).model.Blocks().size(), 60u);
  EXPECT_TRUE(HoldsFirmware(ports.logger(1).model));
  EXPECT_EQ(ports.logger(2).model.Blocks().size(), 0u);
  const std::string out = streams.out();
  const std::string summary = out.substr(out.rfind("port    result"));
  EXPECT_EQ(Count(summary, "COM1    completed"), 1u) << summary;
  EXPECT_EQ(Count(summary, "COM2"), 0u) << summary;
}

// The loggers' lines: on a terminal drawn once and then redrawn in place
// (the cursor taken up over them, each line cleared); elsewhere (a pipe, a
// file) plain lines on each change, with no control sequence in them.
TEST(BenchProgress, RedrawnInPlaceOnATerminalPlainLinesOtherwise) {
  const test::EnglishTexts english;
  for (const bool terminal : {true, false}) {
    SCOPED_TRACE(terminal ? "terminal" : "pipe");
    CapturedStreams captured;
    TerminalStreams streams = captured.streams();
    streams.outIsTerminal = terminal;
    MultiProgress progress(streams, ChooseProgressStyle(terminal, false));
    const int first = progress.AddRow(7, "/dev/ttyACM6", "", "update-COM7.log");
    const int second = progress.AddRow(8, "/dev/ttyACM7", "", "update-COM8.log");
    progress.Refresh();
    progress.SetBlocks(first, 30, 60, 45000);
    progress.Refresh();
    progress.Finish(second, LoggerPhase::Completed, 60, 73600, kLogWritten, "-");
    progress.Close();  // the last state, drawn for good

    const std::string out = captured.out();
    const std::string writing = "COM7    ttyACM6    -           30/60 blocks  writing    0:45 left";
    const std::string done = "COM8    ttyACM7    -           60/60 blocks  completed  in 1:13.6";
    if (terminal) {
      // Three draws of two lines; the second and third go up over the first.
      EXPECT_EQ(Count(out, "\r\033[K"), 6u) << out;
      EXPECT_EQ(Count(out, "\033[2A"), 2u) << out;
      EXPECT_TRUE(EndsWith(out, "\r\033[K" + writing + "\n\r\033[K" + done + "\n")) << out;
    } else {
      EXPECT_EQ(out.find('\033'), std::string::npos) << out;
      EXPECT_EQ(out.find('\r'), std::string::npos) << out;
      EXPECT_EQ(Count(out, "\n"), 4u) << out;  // two new lines, then one per change
      EXPECT_TRUE(EndsWith(out, writing + "\n" + done + "\n")) << out;
    }
  }
}

}  // namespace
}  // namespace qmd::cli
