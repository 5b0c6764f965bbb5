// The dry run in process: the update up to its erase question, then a report;
// a stop asked for on the way ends it as stopped, without the report.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "cli/dry_run.h"
#include "cli/interrupt_watch.h"
#include "device/frame.h"
#include "tests/cli/captured_streams.h"
#include "tests/cli/terminal_update.h"

namespace qmd::cli {
namespace {

TEST(DryRun, ReportsOrStopsAndNeverErases) {
  for (const bool stop : {false, true}) {
    SCOPED_TRACE(stop ? "stop asked for" : "no stop");
    const test::ScratchDir dir;
    test::WriteProgramDir(dir.path(), test::FirmwareBytes());
    LoggerModel model;
    ManualClock clock;
    CapturedStreams captured;
    UpdaterState state;
    TerminalUi ui(state, captured.streams(), true, clock, nullptr);
    LinkServices services;
    services.clock = &clock;
    MemoryPortAccess ports(model, clock, services);
    IdentityCapture identity;
    RecordingPortAccess recorded(ports, identity, [](int) { return std::string("ttyACM6"); });
    ControlSettings settings;
    std::int32_t updateInProgress = 0;
    UpdateSession session{ui,      state, settings, dir.str(), updateInProgress, recorded,
                          [stop] { return stop; }};

    const int status = RunDryRun(session, identity, [](int) { return std::string("ttyACM6"); },
                                 captured.streams().out);

    EXPECT_EQ(status, stop ? kExitStopped : 0);
    EXPECT_EQ(captured.out().find("An update would go ahead") != std::string::npos, !stop)
        << captured.out();
    // Whatever the ending: the logger was identified and nothing else, no log.
    EXPECT_EQ(model.Commands(), std::vector<std::uint8_t>{kCmdIdentify});
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "update.log"));
    EXPECT_EQ(ports.openPorts(), 0);
  }
}

}  // namespace
}  // namespace qmd::cli
