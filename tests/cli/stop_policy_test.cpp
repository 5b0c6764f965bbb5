// A stop requested during an update ends it at the next port write, through
// the sequence's ordinary failure path: box 1014, port closed, log written.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "cli/stoppable_port.h"
#include "cli/terminal_ui.h"
#include "cli/update_result.h"
#include "sim/logger_model.h"
#include "sim/memory_port.h"
#include "tests/support/firmware_files.h"
#include "tests/support/scratch_dir.h"
#include "update/update_command.h"

namespace qmd::cli {
namespace {

// The emulated logger on an in-memory line; counts the ports still open.
class MemoryPortAccess final : public PortAccess {
 public:
  MemoryPortAccess(LoggerModel& model, ManualClock& clock, LinkServices services)
      : model_(model), clock_(clock), services_(std::move(services)) {}
  int FindDevicePort() override { return 7; }
  int OpenDevicePort(int, SerialPort& port) override {
    port = SerialPort(std::make_unique<Tracked>(model_, clock_, openPorts_), services_);
    return kCommOk;
  }
  int openPorts() const { return openPorts_; }

 private:
  class Tracked final : public PortDevice {
   public:
    Tracked(LoggerModel& model, ManualClock& clock, int& open) : port_(model, clock), open_(open) {
      ++open_;
    }
    ~Tracked() override { --open_; }
    int Write(std::span<const std::uint8_t> data) override { return port_.Write(data); }
    int Read(std::span<std::uint8_t> buffer) override { return port_.Read(buffer); }
    bool Discard(int which) override { return port_.Discard(which); }
    int OutputQueued() override { return port_.OutputQueued(); }

   private:
    MemoryPort port_;
    int& open_;
  };

  LoggerModel& model_;
  ManualClock& clock_;
  LinkServices services_;
  int openPorts_ = 0;
};

struct StopCase {
  std::string name;
  int stopAfterBlocks;  // -1: never
  bool completed;
};

class StopPolicyTest : public ::testing::TestWithParam<StopCase> {};

TEST_P(StopPolicyTest, StopsAtTheNextWriteAndWritesTheLog) {
  const StopCase& c = GetParam();
  test::ScratchDir dir;
  const std::vector<std::uint8_t> firmware = test::FirmwareBytes();
  test::WriteProgramDir(dir.path(), firmware);

  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  TerminalStreams streams;
  streams.out = out;
  streams.err = err;

  ManualClock clock;
  LoggerModel model;
  UpdaterState state;
  ControlSettings settings;
  std::int32_t updateInProgress = 0;
  TerminalUi ui(state, streams, true, clock, nullptr);
  LinkServices services;
  services.clock = &clock;
  services.dispatchPendingEvents = [&ui] { ui.DispatchPendingEvents(); };
  MemoryPortAccess memoryPorts(model, clock, services);
  bool opened = false;
  StoppablePortAccess ports(
      memoryPorts,
      [&] {
        return c.stopAfterBlocks >= 0 &&
               static_cast<int>(model.Blocks().size()) >= c.stopAfterBlocks;
      },
      [&] { opened = true; });

  UpdateSession session{ui, state, settings, dir.str(), updateInProgress, ports};
  EXPECT_EQ(OnUpdateClicked(session), kLogWritten);

  EXPECT_TRUE(opened);
  EXPECT_EQ(memoryPorts.openPorts(), 0);
  EXPECT_EQ(updateInProgress, 0);
  EXPECT_EQ(UpdateCompleted(state.updateLog), c.completed);
  const std::string log = test::ReadFile(dir.path() / "update.log");
  EXPECT_EQ(log.rfind("Update Start\r\n", 0), 0u);
  if (c.completed) {
    EXPECT_EQ(model.Blocks().size(), 60u);
    EXPECT_TRUE(std::equal(firmware.begin(), firmware.end(),
                           model.Flash().begin() + test::kFirmwareFirst));
  } else {
    // Nothing reaches the logger after the stop: not even the next break byte.
    EXPECT_EQ(static_cast<int>(model.Blocks().size()), c.stopAfterBlocks);
    EXPECT_EQ(state.blocksDone, c.stopAfterBlocks);
    const std::string tail =
        "Sb_WriteFlash: Break Command Send Error.\r\nUpdate unsuccessful.\r\n";
    ASSERT_GE(log.size(), tail.size());
    EXPECT_EQ(log.substr(log.size() - tail.size()), tail);
    std::fflush(err);
    std::rewind(err);
    char text[256] = {};
    EXPECT_GT(std::fread(text, 1, sizeof text - 1, err), 0u);
    EXPECT_NE(std::string(text).find("ファームウェア書き込み失敗"), std::string::npos);
  }
  std::fclose(out);
  std::fclose(err);
}

INSTANTIATE_TEST_SUITE_P(Cli, StopPolicyTest,
                         ::testing::Values(StopCase{"NoStop", -1, true},
                                           StopCase{"StopAfterFirstBlock", 1, false},
                                           StopCase{"StopBeforeLastBlock", 59, false}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace qmd::cli
