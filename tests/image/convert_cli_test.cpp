// The qmd318 convert command, run as a program.
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "image_test_support.h"
#include "tests/support/child_process.h"
#include "tests/support/scratch_dir.h"

namespace qmd {
namespace {

using test::ChildResult;

class ConvertCli : public ::testing::Test {
 protected:
  ChildResult Convert(const std::vector<std::string>& args) const {
    std::vector<std::string> argv = {QMD318_PROGRAM, "convert"};
    argv.insert(argv.end(), args.begin(), args.end());
    return test::RunChild(argv);
  }

  test::ScratchDir dir_{"qmd-image"};
};

TEST_F(ConvertCli, WritesTheWholeImage) {
  dir_.Write("fw.mot", test::Lines({test::Record(1, 0x9000, {0x12, 0x34}), test::Record(9, 0, {})}));
  const ChildResult run = Convert({dir_.File("fw.mot"), dir_.File("out.img")});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "");  // quiet when stdout is no terminal
  const std::string image = dir_.Read("out.img");
  ASSERT_EQ(image.size(), 1'048'576u);
  EXPECT_EQ(image.substr(0x8FFF, 4), std::string("\0\x12\x34\0", 4));

  const ChildResult unwritable = Convert({dir_.File("fw.mot"), dir_.File("no-such-dir/out.img")});
  EXPECT_EQ(unwritable.status, 1);
  EXPECT_NE(unwritable.err.find("cannot write"), std::string::npos) << unwritable.err;
}

// A .bin name picks the raw loader; --kind overrides the name.
TEST_F(ConvertCli, KindFromNameOrOption) {
  dir_.Write("fw.bin", "S1 raw bytes");
  dir_.Write("raw.mot", "\x01\x02");
  EXPECT_EQ(Convert({dir_.File("fw.bin"), dir_.File("a.img")}).status, 0);
  EXPECT_EQ(dir_.Read("a.img").substr(0, 12), "S1 raw bytes");
  EXPECT_EQ(Convert({"--kind", "BIN", dir_.File("raw.mot"), dir_.File("b.img")}).status, 0);
  EXPECT_EQ(dir_.Read("b.img").substr(0, 3), std::string("\x01\x02\0", 3));
  EXPECT_EQ(dir_.Read("b.img").size(), 1'048'576u);
}

struct FailureCase {
  const char* name;
  const char* file;      // written to the firmware path
  const char* contents;  // nullptr: no such file
  std::vector<std::string> kind;  // the --kind option, if any
  std::string expectedErr;  // contained in stderr; FW stands for the firmware path
};

class ConvertCliFailure : public ConvertCli, public ::testing::WithParamInterface<FailureCase> {};

// A failure prints the log line, exits 1 and leaves an existing IMAGE as it was.
TEST_P(ConvertCliFailure, PrintsTheLineAndKeepsTheOldImage) {
  const FailureCase& c = GetParam();
  const std::string firmware = c.contents ? dir_.Write(c.file, c.contents) : dir_.File(c.file);
  dir_.Write("old.img", "old");
  std::vector<std::string> args = c.kind;
  args.insert(args.end(), {dir_.File(c.file), dir_.File("old.img")});
  const ChildResult run = Convert(args);
  EXPECT_EQ(run.status, 1);
  std::string expected = c.expectedErr;
  if (const auto at = expected.find("FW"); at != std::string::npos) expected.replace(at, 2, firmware);
  EXPECT_NE(run.err.find(expected), std::string::npos) << run.err;
  EXPECT_EQ(dir_.Read("old.img"), "old");
  // The firmware (when written) and old.img: no temporary file left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.File("")), {}),
            std::ptrdiff_t{c.contents ? 2 : 1});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConvertCliFailure,
    ::testing::Values(
        FailureCase{"MissingMot", "fw.mot", nullptr, {}, "Sb_Convert_File: File Open Error(FW)\n"},
        FailureCase{"BadChecksum", "fw.mot", "S1040000ECEE\n", {}, "Sb_Convert_File: Check Sum Error\n"},
        FailureCase{"BlankMot", "fw.mot", "S9030000FC\n", {"--kind", "MOT"}, "only zero bytes"},
        FailureCase{"MissingBin", "fw.bin", nullptr, {}, "Sb_Update_Exe: Firmware Bin File(FW) Error.\n"},
        FailureCase{"EmptyBin", "fw.img", "", {"--kind", "BIN"}, "Sb_Update_Exe: Firmware Bin File(FW) Error.\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConvertCli, HelpAndUsageErrors) {
  const ChildResult help = Convert({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("usage: qmd318 convert"), std::string::npos);
  EXPECT_NE(help.out.find(".bin"), std::string::npos);
  const std::vector<std::vector<std::string>> usageErrors = {
      {}, {"only-one"}, {"a", "b", "c"}, {"a", "b", "--kind", "HEX"}, {"a", "b", "--kind"},
      {"a", "b", "--fast"}};
  for (const std::vector<std::string>& args : usageErrors) {
    const ChildResult run = Convert(args);
    EXPECT_EQ(run.status, 2) << ::testing::PrintToString(args);
    EXPECT_NE(run.err.find("usage: qmd318 convert"), std::string::npos)
        << ::testing::PrintToString(args);
    EXPECT_EQ(run.out, "") << ::testing::PrintToString(args);
  }
}

}  // namespace
}  // namespace qmd
