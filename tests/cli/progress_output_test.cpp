// The progress of one update as stderr gets it: a bar redrawn in place on a
// terminal, a plain line every ten blocks elsewhere, nothing with --quiet.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/cli/terminal_update.h"

namespace qmd::cli {
namespace {

struct ProgressCase {
  std::string name;
  bool errIsTerminal;
  bool quiet;
  int stopAtBlock;  // 0: the update runs to its end
  bool redrawn;
  std::vector<std::string> lines;  // the plain progress lines, whole
};

class ProgressOutput : public ::testing::TestWithParam<ProgressCase> {};

TEST_P(ProgressOutput, BarLinesOrNothing) {
  const ProgressCase& c = GetParam();
  TerminalUpdate run;
  run.errIsTerminal = c.errIsTerminal;
  run.quiet = c.quiet;
  run.Run([&run, &c] { return c.stopAtBlock != 0 && run.state().blocksDone >= c.stopAtBlock; });
  ASSERT_EQ(run.Completed(), c.stopAtBlock == 0);

  const std::string err = run.Err();
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < err.size();) {
    const std::size_t end = err.find('\n', at);
    const std::string line = err.substr(at, end - at);
    if (line.starts_with("[")) lines.push_back(line);
    at = end == std::string::npos ? err.size() : end + 1;
  }
  EXPECT_EQ(lines, c.lines) << err;
  EXPECT_EQ(err.find("\r\033[K[") != std::string::npos, c.redrawn) << err;
  if (c.redrawn) {
    EXPECT_TRUE(err.ends_with("\r\033[K[##############################]  60/60 blocks\n")) << err;
  }
  EXPECT_EQ(err.find("blocks") == std::string::npos, c.quiet) << err;
}

INSTANTIATE_TEST_SUITE_P(
    Cli, ProgressOutput,
    ::testing::Values(
        ProgressCase{"TerminalRedrawsTheBar", true, false, 0, true, {}},
        ProgressCase{"NoTerminalPrintsEveryTenBlocks", false, false, 0, false,
                     {"[------------------------------]   0/60 blocks, 1:12 left",
                      "[#####-------------------------]  10/60 blocks, 1:01 left",
                      "[##########--------------------]  20/60 blocks, 0:49 left",
                      "[###############---------------]  30/60 blocks, 0:37 left",
                      "[####################----------]  40/60 blocks, 0:25 left",
                      "[#########################-----]  50/60 blocks, 0:13 left",
                      "[##############################]  60/60 blocks"}},
        ProgressCase{"NoTerminalEndsWhereTheBlocksStopped", false, false, 23, false,
                     {"[------------------------------]   0/60 blocks, 1:12 left",
                      "[#####-------------------------]  10/60 blocks, 1:01 left",
                      "[##########--------------------]  20/60 blocks, 0:49 left",
                      "[###########-------------------]  23/60 blocks"}},
        ProgressCase{"QuietOnATerminal", true, true, 0, false, {}},
        ProgressCase{"QuietWithoutATerminal", false, true, 0, false, {}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace qmd::cli
