#pragma once
// One whole update through the terminal front end, in process: the emulated
// logger on an in-memory line, the fake clock, stdout and stderr in files.

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cli/progress_bar.h"
#include "cli/terminal_ui.h"
#include "sim/logger_model.h"
#include "sim/memory_port.h"
#include "tests/support/firmware_files.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/stream_text.h"
#include "update/stoppable_port.h"
#include "update/update_command.h"

namespace qmd::cli {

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
  // Where the progress goes, as `qmd318 update` chooses it.
  bool errIsTerminal = false;
  bool quiet = false;

  explicit TerminalUpdate(LoggerOptions logger = {})
      : out_(std::tmpfile()), err_(std::tmpfile()), model_(logger) {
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
    streams.errIsTerminal = errIsTerminal;
    TerminalUi ui(state_, streams, true, clock_, watch);
    ui.SetProgressStyle(ChooseProgressStyle(errIsTerminal, quiet));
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
    outcome_ = RunUpdateCommand(session);
    EXPECT_EQ(outcome_.logResult, kLogWritten);
    EXPECT_EQ(updateInProgress, 0);
    EXPECT_EQ(memoryPorts_->openPorts(), 0);
  }

  bool Completed() const { return outcome_.result == UpdateResult::Completed; }
  std::string Log() const { return test::ReadFile(dir_.path() / "update.log"); }
  std::string Out() const { return qmd::test::StreamText(out_); }
  std::string Err() const { return qmd::test::StreamText(err_); }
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
  UpdateOutcome outcome_;
  std::unique_ptr<MemoryPortAccess> memoryPorts_;
};

}  // namespace qmd::cli
