// The qmd318 convert command, run as a program.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "image_test_support.h"

namespace qmd {
namespace {

struct ProgramRun {
  int status;
  std::string out;
  std::string err;
};

class ConvertCli : public ::testing::Test {
 protected:
  ProgramRun Convert(const std::string& args) {
    const std::string command = std::string("'") + QMD318_PROGRAM + "' convert " + args + " >'" +
                                dir_.File("out") + "' 2>'" + dir_.File("err") + "' </dev/null";
    const int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, Read("out"), Read("err")};
  }

  std::string Read(std::string_view name) const {
    std::ifstream file(dir_.File(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
  }

  std::string Quoted(std::string_view name) const { return "'" + dir_.File(name) + "'"; }

  test::TempDir dir_;
};

TEST_F(ConvertCli, WritesTheWholeImage) {
  dir_.Write("fw.mot", test::Lines({test::Record(1, 0x9000, {0x12, 0x34}), test::Record(9, 0, {})}));
  const ProgramRun run = Convert(Quoted("fw.mot") + " " + Quoted("out.img"));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "");  // quiet when stdout is no terminal
  const std::string image = Read("out.img");
  ASSERT_EQ(image.size(), 1'048'576u);
  EXPECT_EQ(image.substr(0x8FFF, 4), std::string("\0\x12\x34\0", 4));

  const ProgramRun unwritable = Convert(Quoted("fw.mot") + " " + Quoted("no-such-dir/out.img"));
  EXPECT_EQ(unwritable.status, 1);
  EXPECT_NE(unwritable.err.find("cannot write"), std::string::npos) << unwritable.err;
}

// A .bin name picks the raw loader; --kind overrides the name.
TEST_F(ConvertCli, KindFromNameOrOption) {
  dir_.Write("fw.bin", "S1 raw bytes");
  dir_.Write("raw.mot", "\x01\x02");
  EXPECT_EQ(Convert(Quoted("fw.bin") + " " + Quoted("a.img")).status, 0);
  EXPECT_EQ(Read("a.img").substr(0, 12), "S1 raw bytes");
  EXPECT_EQ(Convert("--kind BIN " + Quoted("raw.mot") + " " + Quoted("b.img")).status, 0);
  EXPECT_EQ(Read("b.img").substr(0, 3), std::string("\x01\x02\0", 3));
  EXPECT_EQ(Read("b.img").size(), 1'048'576u);
}

struct FailureCase {
  const char* name;
  const char* file;      // written to the firmware path
  const char* contents;  // nullptr: no such file
  const char* kind;
  std::string expectedErr;  // contained in stderr; FW stands for the firmware path
};

class ConvertCliFailure : public ConvertCli, public ::testing::WithParamInterface<FailureCase> {};

// A failure prints the log line, exits 1 and leaves an existing IMAGE as it was.
TEST_P(ConvertCliFailure, PrintsTheLineAndKeepsTheOldImage) {
  const FailureCase& c = GetParam();
  const std::string firmware = c.contents ? dir_.Write(c.file, c.contents) : dir_.File(c.file);
  dir_.Write("old.img", "old");
  const ProgramRun run = Convert(std::string(c.kind) + " " + Quoted(c.file) + " " + Quoted("old.img"));
  EXPECT_EQ(run.status, 1);
  std::string expected = c.expectedErr;
  if (const auto at = expected.find("FW"); at != std::string::npos) expected.replace(at, 2, firmware);
  EXPECT_NE(run.err.find(expected), std::string::npos) << run.err;
  EXPECT_EQ(Read("old.img"), "old");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.File("")), {}),
            std::ptrdiff_t{c.contents ? 4 : 3});  // no temporary file left behind
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConvertCliFailure,
    ::testing::Values(
        FailureCase{"MissingMot", "fw.mot", nullptr, "", "Sb_Convert_File: File Open Error(FW)\n"},
        FailureCase{"BadChecksum", "fw.mot", "S1040000ECEE\n", "", "Sb_Convert_File: Check Sum Error\n"},
        FailureCase{"BlankMot", "fw.mot", "S9030000FC\n", "--kind MOT", "only zero bytes"},
        FailureCase{"MissingBin", "fw.bin", nullptr, "", "Sb_Update_Exe: Firmware Bin File(FW) Error.\n"},
        FailureCase{"EmptyBin", "fw.img", "", "--kind BIN", "Sb_Update_Exe: Firmware Bin File(FW) Error.\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConvertCli, HelpAndUsageErrors) {
  const ProgramRun help = Convert("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("usage: qmd318 convert"), std::string::npos);
  EXPECT_NE(help.out.find(".bin"), std::string::npos);
  for (const std::string args : {"", "only-one", "a b c", "a b --kind HEX", "a b --kind", "a b --fast"}) {
    const ProgramRun run = Convert(args);
    EXPECT_EQ(run.status, 2) << args;
    EXPECT_NE(run.err.find("usage: qmd318 convert"), std::string::npos) << args;
    EXPECT_EQ(run.out, "") << args;
  }
}

}  // namespace
}  // namespace qmd
