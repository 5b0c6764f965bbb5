// A stop requested during an update ends it at the next exchange with the
// logger, through the sequence's ordinary failure path: box 1014, port
// closed, log written with the user's stop before "Update unsuccessful.".

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli/interrupt_watch.h"
#include "cli/terminal_ui.h"
#include "cli/update_result.h"
#include "sim/logger_model.h"
#include "sim/memory_port.h"
#include "tests/support/firmware_files.h"
#include "tests/support/scratch_dir.h"
#include "update/stoppable_port.h"
#include "update/update_command.h"

namespace qmd::cli {
namespace {

const std::string kStoppedTail = "Update stopped by the user.\r\nUpdate unsuccessful.\r\n";

// The emulated logger on an in-memory line; counts the ports still open and
// the writes that reached the logger.
class MemoryPortAccess final : public PortAccess {
 public:
  MemoryPortAccess(LoggerModel& model, ManualClock& clock, LinkServices services)
      : model_(model), clock_(clock), services_(std::move(services)) {}
  int FindDevicePort() override { return 7; }
  int OpenDevicePort(int, SerialPort& port) override {
    port = SerialPort(std::make_unique<Tracked>(model_, clock_, openPorts_, writes_), services_);
    return kCommOk;
  }
  int openPorts() const { return openPorts_; }
  int writes() const { return writes_; }

 private:
  class Tracked final : public PortDevice {
   public:
    Tracked(LoggerModel& model, ManualClock& clock, int& open, int& writes)
        : port_(model, clock), open_(open), writes_(writes) {
      ++open_;
    }
    ~Tracked() override { --open_; }
    int Write(std::span<const std::uint8_t> data) override {
      ++writes_;
      return port_.Write(data);
    }
    int Read(std::span<std::uint8_t> buffer) override { return port_.Read(buffer); }
    bool Discard(int which) override { return port_.Discard(which); }
    int OutputQueued() override { return port_.OutputQueued(); }

   private:
    MemoryPort port_;
    int& open_;
    int& writes_;
  };

  LoggerModel& model_;
  ManualClock& clock_;
  LinkServices services_;
  int openPorts_ = 0;
  int writes_ = 0;
};

// One whole update through the terminal front end, in process.
class TerminalUpdate {
 public:
  TerminalUpdate() : out_(std::tmpfile()), err_(std::tmpfile()) {
    test::WriteProgramDir(dir_.path(), firmware_);
  }
  ~TerminalUpdate() {
    std::fclose(out_);
    std::fclose(err_);
  }

  // `stopRequested` as the front end sees it; `beforeDispatch` runs each time
  // the update dispatches events; `onOpen` as the port is opened.
  void Run(StopCheck stopRequested, InterruptWatch* watch = nullptr,
           std::function<void()> beforeDispatch = {}, std::function<void()> onOpen = {}) {
    TerminalStreams streams;
    streams.out = out_;
    streams.err = err_;
    TerminalUi ui(state_, streams, true, clock_, watch);
    LinkServices services;
    services.clock = &clock_;
    services.dispatchPendingEvents = [&] {
      if (beforeDispatch) beforeDispatch();
      ui.DispatchPendingEvents();
    };
    memoryPorts_ = std::make_unique<MemoryPortAccess>(model_, clock_, services);
    StoppablePortAccess ports(*memoryPorts_, stopRequested, std::move(onOpen));
    ControlSettings settings;
    std::int32_t updateInProgress = 0;
    UpdateSession session{ui, state_, settings, dir_.str(), updateInProgress, ports, stopRequested};
    EXPECT_EQ(OnUpdateClicked(session), kLogWritten);
    EXPECT_EQ(updateInProgress, 0);
    EXPECT_EQ(memoryPorts_->openPorts(), 0);
  }

  bool Completed() const { return UpdateCompleted(state_.updateLog); }
  std::string Log() const { return test::ReadFile(dir_.path() / "update.log"); }
  std::string Err() const {
    std::fflush(err_);
    std::rewind(err_);
    std::string text;
    for (int c = std::fgetc(err_); c != EOF; c = std::fgetc(err_)) text.push_back(static_cast<char>(c));
    return text;
  }
  // True when the logger was left between a break byte and the frame it announces.
  bool BreakWithoutFrame() const {
    const auto& transcript = model_.Transcript();
    return !transcript.empty() && transcript.back().kind == LoggerEvent::Kind::Break;
  }
  // The logger's flash holds the firmware file's bytes for every block it was sent.
  bool WrittenBlocksMatchFirmware() const {
    for (const int block : model_.Blocks()) {
      const std::size_t offset = static_cast<std::size_t>(block + 35) * 1024;
      for (std::size_t i = 0; i < 1024; ++i) {
        if (model_.Flash()[offset + i] != firmware_[offset - test::kFirmwareFirst + i]) return false;
      }
    }
    return true;
  }

  const LoggerModel& model() const { return model_; }
  const UpdaterState& state() const { return state_; }
  int writes() const { return memoryPorts_->writes(); }

 private:
  test::ScratchDir dir_;
  const std::vector<std::uint8_t> firmware_ = test::FirmwareBytes();
  std::FILE* out_;
  std::FILE* err_;
  ManualClock clock_;
  LoggerModel model_;
  UpdaterState state_;
  std::unique_ptr<MemoryPortAccess> memoryPorts_;
};

// A stop may come at any moment; whichever write it falls before, the
// logger is never left between a break and its frame, and the log says who
// ended the update.
TEST(StopAtEveryWrite, EndsAtAnExchangeBoundaryWithTheLogWritten) {
  TerminalUpdate whole;
  whole.Run(StopCheck{});
  ASSERT_TRUE(whole.Completed());
  const int total = whole.writes();
  // Identity, check mode and erase as break and frame each, then 60 blocks.
  ASSERT_EQ(total, 2 + 2 + 2 + 120);

  for (int before = 1; before <= total; ++before) {
    SCOPED_TRACE("stop requested before write " + std::to_string(before));
    TerminalUpdate run;
    run.Run([&run, before] { return run.writes() >= before - 1; });

    EXPECT_FALSE(run.BreakWithoutFrame());
    EXPECT_TRUE(run.WrittenBlocksMatchFirmware());
    const bool announcedByBreak = before % 2 == 0;  // every exchange starts with a break
    const int writesExpected = announcedByBreak ? before : before - 1;
    EXPECT_EQ(run.writes(), writesExpected);
    if (before == total) {
      // The last block's frame follows its break: the update completes.
      EXPECT_TRUE(run.Completed());
      EXPECT_TRUE(run.Log().ends_with("Sb_WriteFlash: 01(09000) OK.\r\nUpdate completed.\r\n"));
      continue;
    }
    EXPECT_FALSE(run.Completed());
    const std::string log = run.Log();
    EXPECT_TRUE(log.starts_with("Update Start\r\n")) << log;
    EXPECT_TRUE(log.ends_with(kStoppedTail)) << log;
    if (before > 6) {
      const int blocksWritten = writesExpected / 2 - 3;
      EXPECT_EQ(static_cast<int>(run.model().Blocks().size()), blocksWritten);
      EXPECT_EQ(run.state().blocksDone, blocksWritten);
      EXPECT_TRUE(log.ends_with("Sb_WriteFlash: Break Command Send Error.\r\n" + kStoppedTail))
          << log;
      EXPECT_NE(run.Err().find("ファームウェア書き込み失敗"), std::string::npos);
    }
  }
}

struct SignalCase {
  std::string name;
  std::vector<int> signals;
  bool stops;
};

class SignalAtBlock20 : public ::testing::TestWithParam<SignalCase> {};

// The real handlers, the signals raised while the 21st block is due.
TEST_P(SignalAtBlock20, StopsAtTheNextBlockWithTheLogWritten) {
  const SignalCase& c = GetParam();
  TerminalUpdate run;
  InterruptWatch watch;
  watch.ExitOnStopSignals();
  bool raised = false;
  run.Run([&watch] { return watch.StopRequested(); }, &watch,
          [&] {
            if (raised || run.state().blocksDone != 20) return;
            raised = true;
            for (const int s : c.signals) std::raise(s);
          },
          [&watch] { watch.Arm(); });

  ASSERT_TRUE(raised);
  EXPECT_EQ(run.Completed(), !c.stops);
  EXPECT_FALSE(run.BreakWithoutFrame());
  const std::string log = run.Log();
  if (!c.stops) {
    EXPECT_EQ(run.model().Blocks().size(), 60u);
    EXPECT_TRUE(log.ends_with("Update completed.\r\n")) << log;
    EXPECT_NE(run.Err().find("Ctrl-C again"), std::string::npos) << run.Err();
    return;
  }
  EXPECT_EQ(run.model().Blocks().size(), 20u);
  EXPECT_TRUE(log.ends_with("Sb_WriteFlash: 29(13000) OK.\r\n"
                            "Sb_WriteFlash: Break Command Send Error.\r\n"
                            "Update stopped by the user.\r\n"
                            "Update unsuccessful.\r\n"))
      << log;
  EXPECT_NE(run.Err().find("ファームウェア書き込み失敗"), std::string::npos) << run.Err();
}

INSTANTIATE_TEST_SUITE_P(
    Cli, SignalAtBlock20,
    ::testing::Values(SignalCase{"Hangup", {SIGHUP}, true}, SignalCase{"Term", {SIGTERM}, true},
                      SignalCase{"TwoCtrlC", {SIGINT, SIGINT}, true},
                      SignalCase{"OneCtrlCOnlyWarns", {SIGINT}, false}),
    [](const auto& info) { return info.param.name; });

// Before the port is opened nothing has reached the logger: the program ends
// at once, with the stopped status rather than death by the signal.
TEST(SignalBeforeThePortIsOpened, EndsWithTheStoppedStatus) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const int s : {SIGHUP, SIGTERM, SIGINT}) {
    EXPECT_EXIT(
        {
          InterruptWatch watch;
          watch.ExitOnStopSignals();
          std::raise(s);
          std::_Exit(0);
        },
        ::testing::ExitedWithCode(kExitStopped), "")
        << s;
  }
}

}  // namespace
}  // namespace qmd::cli
