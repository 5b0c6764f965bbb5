/*
 * Checks ParseSimCommandLine against a table of command lines. Each row gives a test name, the
 * arguments, the action expected and, for a Run result, a check of the parsed options. Most rows
 * are built with WithLink, so that each one tests its own options on top of a valid --link.
 */
#include "sim/sim_options.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace qmd {
namespace {

using Action = SimCommandLine::Action;

// One table row. name becomes the test's name, so it must be unique and usable as a gtest name;
// check does nothing by default, for rows whose action is not Run.
struct OptionRow {
  std::string name;
  std::vector<std::string> args;
  Action action;
  std::function<void(const SimOptions&)> check = [](const SimOptions&) {};
};

class SimOptionsTest : public testing::TestWithParam<OptionRow> {};

TEST_P(SimOptionsTest, Parses) {
  const SimCommandLine line = ParseSimCommandLine(GetParam().args);
  // The parser's error text is printed when the action differs, to show why a line was rejected.
  ASSERT_EQ(line.action, GetParam().action) << line.error;
  // Every usage error must carry a message for the user.
  if (line.action == Action::UsageError) {
    EXPECT_FALSE(line.error.empty());
  }
  if (line.action == Action::Run) GetParam().check(line.options);
}

const std::vector<std::string> kLink = {"--link", "/tmp/ttyACM6"};

// Prepends --link so that a row needs to list only the options under test.
std::vector<std::string> WithLink(std::vector<std::string> args) {
  args.insert(args.begin(), kLink.begin(), kLink.end());
  return args;
}

// Each row after Device expects a UsageError: --link with --tty, --tty with --sysfs, neither path,
// an option without its value, an unknown option, a block that is not a decimal number or is over
// 255, a model that is not four hex digits, a refusal missing its status, or a command that does
// not fit a byte.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, SimOptionsTest,
    testing::Values(
        OptionRow{"Healthy", kLink, Action::Run,
                  [](const SimOptions& o) {
                    // With only --link given, no fault is set, pacing is off and the model code
                    // begins with 0x67.
                    EXPECT_EQ(o.linkPath, "/tmp/ttyACM6");
                    EXPECT_FALSE(o.logger.recording);
                    EXPECT_FALSE(o.logger.refuseCommand);
                    EXPECT_EQ(o.logger.modelCode[0], 0x67);
                    EXPECT_FALSE(o.pace);
                  }},
        OptionRow{"EveryFault",
                  WithLink({"--recording", "--model", "0467", "--refuse", "70:42", "--bad-echo", "60",
                            "--no-echo", "59", "--short-echo", "58", "--pull-cable", "1",
                            "--stray-byte", "--pace", "--exit-on-close", "--flash-out", "f.bin",
                            "--summary", "s.txt", "--sysfs", "sys"}),
                  Action::Run,
                  [](const SimOptions& o) {
                    EXPECT_TRUE(o.logger.recording);
                    // --model takes four hex digits, stored as two bytes in the order written:
                    // 0467 gives 0x04 then 0x67.
                    EXPECT_EQ(o.logger.modelCode[0], 0x04);
                    EXPECT_EQ(o.logger.modelCode[1], 0x67);
                    // --refuse is command:status in hex, so 70:42 gives 0x70 and 0x42; block
                    // numbers, by contrast, are decimal, so 60 stays 60.
                    EXPECT_EQ(o.logger.refuseCommand, 0x70);
                    EXPECT_EQ(o.logger.refuseStatus, 0x42);
                    EXPECT_EQ(o.logger.badEchoBlock, 60);
                    EXPECT_EQ(o.logger.noEchoBlock, 59);
                    EXPECT_EQ(o.logger.shortEchoBlock, 58);
                    EXPECT_EQ(o.logger.pullCableBlock, 1);
                    EXPECT_TRUE(o.logger.strayByte);
                    EXPECT_TRUE(o.pace);
                    EXPECT_TRUE(o.exitOnClose);
                    EXPECT_EQ(o.flashOut, "f.bin");
                    EXPECT_EQ(o.summary, "s.txt");
                    EXPECT_EQ(o.sysfsDir, "sys");
                  }},
        OptionRow{"RefuseDefaultsToNak", WithLink({"--refuse", "0xC5"}), Action::Run,
                  [](const SimOptions& o) {
                    // A 0x prefix is accepted, and with no :status the status becomes 0x15. Read
                    // as hex, the rejected "170" would be 0x170 = 368, past a byte.
                    EXPECT_EQ(o.logger.refuseCommand, 0xC5);
                    EXPECT_EQ(o.logger.refuseStatus, 0x15);
                  }},
        OptionRow{"Device", {"--tty", "/dev/ttyGS0", "--pull-cable", "30", "--exit-on-close"},
                  Action::Run,
                  [](const SimOptions& o) {
                    // --tty serves an existing terminal instead of making a link, so linkPath
                    // stays empty.
                    EXPECT_EQ(o.ttyPath, "/dev/ttyGS0");
                    EXPECT_TRUE(o.linkPath.empty());
                    EXPECT_EQ(o.logger.pullCableBlock, 30);
                  }},
        OptionRow{"LinkAndDevice", WithLink({"--tty", "/dev/ttyGS0"}), Action::UsageError},
        OptionRow{"DeviceWithTree", {"--tty", "/dev/ttyGS0", "--sysfs", "sys"}, Action::UsageError},
        OptionRow{"Help", WithLink({"--help"}), Action::Help},
        OptionRow{"NoLink", {"--pace"}, Action::UsageError},
        OptionRow{"MissingValue", {"--link"}, Action::UsageError},
        OptionRow{"Unknown", WithLink({"--fast"}), Action::UsageError},
        OptionRow{"BlockNotANumber", WithLink({"--bad-echo", "sixty"}), Action::UsageError},
        OptionRow{"BlockTooLarge", WithLink({"--no-echo", "256"}), Action::UsageError},
        OptionRow{"ModelTooShort", WithLink({"--model", "67"}), Action::UsageError},
        OptionRow{"ModelNotHex", WithLink({"--model", "67zz"}), Action::UsageError},
        OptionRow{"RefuseStatusMissing", WithLink({"--refuse", "70:"}), Action::UsageError},
        OptionRow{"RefuseCommandTooLarge", WithLink({"--refuse", "170"}), Action::UsageError}),
    [](const testing::TestParamInfo<OptionRow>& info) { return info.param.name; });

}  // namespace
}  // namespace qmd
