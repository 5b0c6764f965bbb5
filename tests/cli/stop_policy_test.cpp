// A stop requested during an update ends it at the next exchange with the
// logger, through the sequence's ordinary failure path: box 1014, port
// closed, log written with the user's stop before "Update unsuccessful.".

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "cli/interrupt_watch.h"
#include "tests/cli/terminal_update.h"

namespace qmd::cli {
namespace {

const std::string kStoppedTail = "Update stopped by the user.\r\nUpdate unsuccessful.\r\n";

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
    EXPECT_NE(run.Err().find("もう一度 Ctrl-C"), std::string::npos) << run.Err();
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
