// The qmd318 convert command, run as a program.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <filesystem>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "image_test_support.h"
#include "tests/support/child_process.h"
#include "tests/support/ci_skip.h"
#include "tests/support/scratch_dir.h"

namespace qmd {
namespace {

using test::ChildResult;

// Runs the built qmd318 binary with "convert" and the given arguments as a child process. Each
// test gets a fresh scratch folder.
class ConvertCli : public ::testing::Test {
 protected:
  ChildResult Convert(const std::vector<std::string>& args) const {
    std::vector<std::string> argv = {QMD318_BINARY, "convert"};
    argv.insert(argv.end(), args.begin(), args.end());
    return test::RunChild(argv);
  }

  test::ScratchDir dir_{"qmd-image"};
};

TEST_F(ConvertCli, WritesTheWholeImage) {
  // An S1 record puts 0x12 0x34 at 0x9000, then an S9 ends the file. The four bytes read from
  // 0x8FFF are the zero before, the two record bytes and the zero after.
  dir_.Write("fw.mot", test::Lines({test::Record(1, 0x9000, {0x12, 0x34}), test::Record(9, 0, {})}));
  const ChildResult run = Convert({dir_.File("fw.mot"), dir_.File("out.img")});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "");  // quiet when stdout is no terminal
  const std::string image = dir_.Read("out.img");
  ASSERT_EQ(image.size(), 1'048'576u);
  EXPECT_EQ(image.substr(0x8FFF, 4), std::string("\0\x12\x34\0", 4));

  // The folder does not exist, so convert exits 1 and prints "cannot write".
  const ChildResult unwritable = Convert({dir_.File("fw.mot"), dir_.File("no-such-dir/out.img")});
  EXPECT_EQ(unwritable.status, 1);
  EXPECT_NE(unwritable.err.find("cannot write"), std::string::npos) << unwritable.err;
}

// A .bin name picks the raw loader; --kind overrides the name.
TEST_F(ConvertCli, KindFromNameOrOption) {
  // Both files carry 0xF000 bytes of 0x03 from 0x9000 to 0x17FFF, so the sent window is not blank.
  // fw.bin begins like an S-record, yet its .bin name still picks the raw loader.
  const std::string sentPart(0xF000, '\x03');
  dir_.Write("fw.bin", "S1 raw bytes" + std::string(0x9000 - 12, '\0') + sentPart);
  dir_.Write("raw.mot", "\x01\x02" + std::string(0x9000 - 2, '\0') + sentPart);
  EXPECT_EQ(Convert({dir_.File("fw.bin"), dir_.File("a.img")}).status, 0);
  EXPECT_EQ(dir_.Read("a.img").substr(0, 12), "S1 raw bytes");
  EXPECT_EQ(Convert({"--kind", "BIN", dir_.File("raw.mot"), dir_.File("b.img")}).status, 0);
  EXPECT_EQ(dir_.Read("b.img").substr(0, 3), std::string("\x01\x02\0", 3));
  EXPECT_EQ(dir_.Read("b.img").size(), 1'048'576u);
}

// An empty expectedErr means stderr must not mention "outside" at all.
struct OutsideCase {
  const char* name;
  const char* file;
  std::string contents;
  int status;
  std::string expectedErr;  // empty: no count at all; FW stands for the firmware path
};

void PrintTo(const OutsideCase& c, std::ostream* out) { *out << c.name; }

class ConvertCliOutside : public ConvertCli, public ::testing::WithParamInterface<OutsideCase> {};

// Bytes no update sends are counted, so that a firmware linked at the wrong
// address shows itself before it reaches a logger.
TEST_P(ConvertCliOutside, CountsTheBytesNoUpdateSends) {
  const OutsideCase& c = GetParam();
  const std::string firmware = dir_.Write(c.file, c.contents);
  const ChildResult run = Convert({firmware, dir_.File("out.img")});
  EXPECT_EQ(run.status, c.status) << run.err;
  std::string expected = c.expectedErr;
  if (const auto at = expected.find("FW"); at != std::string::npos) expected.replace(at, 2, firmware);
  if (expected.empty()) {
    EXPECT_EQ(run.err.find("outside"), std::string::npos) << run.err;
  } else {
    EXPECT_NE(run.err.find(expected), std::string::npos) << run.err;
  }
}

// Worked example: 0x20000 bytes is 131072, the window 0x9000-0x17FFF is 61440, so 69632 lie
// outside. That file still exits 0 because its window holds data. The ten-byte and low-linked
// files have nothing in the window and exit 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConvertCliOutside,
    ::testing::Values(
        OutsideCase{"MotInside", "in.mot",
                    test::Lines({test::Record(1, 0x9000, {1}), test::Record(2, 0x17FFF, {2}),
                                 test::Record(9, 0, {})}),
                    0, ""},
        // Zeros count as well: 3 bytes at 0x100, 1 at 0x8FFF, 1 at 0x18000 (a record that
        // straddles the end), and an overlap counted once.
        OutsideCase{"MotAround", "around.mot",
                    test::Lines({test::Record(1, 0x100, {0, 0, 7}), test::Record(1, 0x101, {9}),
                                 test::Record(1, 0x8FFF, {5, 6}), test::Record(2, 0x17FFF, {1, 0}),
                                 test::Record(9, 0, {})}),
                    0, "5 bytes of FW lie outside 0x9000-0x17FFF"},
        OutsideCase{"MotLinkedElsewhere", "low.mot",
                    test::Lines({test::Record(1, 0x100, {1, 2, 3, 4}), test::Record(9, 0, {})}), 1,
                    "4 bytes of FW lie outside 0x9000-0x17FFF"},
        OutsideCase{"BinTenBytes", "ten.bin", "0123456789", 1,
                    "10 bytes of FW lie outside 0x9000-0x17FFF"},
        OutsideCase{"BinOf128KiB", "big.bin", std::string(0x20000, '\x01'), 0,
                    "69632 bytes of FW lie outside 0x9000-0x17FFF"}),
    [](const auto& info) { return std::string(info.param.name); });

// What IMAGE names when it is not a plain file, made in the scratch folder.
enum class Node { kFifo, kCharDevice, kLinkToDevNull, kDirectory, kDanglingLink, kFirmware, kLinkToFirmware };

struct NodeCase {
  const char* name;
  Node node;
};

void PrintTo(const NodeCase& c, std::ostream* out) { *out << c.name; }

class ConvertCliOutput : public ConvertCli, public ::testing::WithParamInterface<NodeCase> {};

// Never replaced, never written: a device node or FIFO stays what it was.
TEST_P(ConvertCliOutput, OnlyARegularFileOrANewNameIsWritten) {
  // Every node kind below is something other than a regular file. TheFirmwareItself is a hard
  // link, so "out" is the input's own inode.
  const std::string firmware =
      dir_.Write("fw.mot", test::Lines({test::Record(1, 0x9000, {0x12}), test::Record(9, 0, {})}));
  const std::string out = dir_.File("out");
  // Builds the chosen kind of node at "out" before convert runs.
  switch (GetParam().node) {
    case Node::kFifo:
      ASSERT_EQ(::mkfifo(out.c_str(), 0600), 0);
      break;
    case Node::kCharDevice:
      // The null device's numbers: harmless even if it were written.
      if (::mknod(out.c_str(), S_IFCHR | 0600, makedev(1, 3)) != 0) {
        QMD_SKIP_UNLESS_CI("no right to make a device node here: " << std::strerror(errno));
      }
      break;
    case Node::kLinkToDevNull:
      std::filesystem::create_symlink("/dev/null", out);
      break;
    case Node::kDirectory:
      std::filesystem::create_directory(out);
      break;
    case Node::kDanglingLink:
      std::filesystem::create_symlink(dir_.File("nowhere"), out);
      break;
    case Node::kFirmware:
      std::filesystem::create_hard_link(firmware, out);
      break;
    case Node::kLinkToFirmware:
      std::filesystem::create_symlink(firmware, out);
      break;
  }
  // Uses lstat, so a symlink is compared as itself and not through its target.
  struct stat before {};
  ASSERT_EQ(::lstat(out.c_str(), &before), 0);
  const std::string firmwareText = dir_.Read("fw.mot");

  // Convert must exit 1 with "cannot write <out>: " and leave the node's mode, inode and device
  // numbers as they were. The firmware must be unchanged, and the dangling link's target must
  // still not exist.
  const ChildResult run = Convert({firmware, out});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("cannot write " + out + ": "), std::string::npos) << run.err;
  struct stat after {};
  ASSERT_EQ(::lstat(out.c_str(), &after), 0);
  EXPECT_EQ(after.st_mode, before.st_mode);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_rdev, before.st_rdev);
  EXPECT_EQ(dir_.Read("fw.mot"), firmwareText);
  EXPECT_FALSE(std::filesystem::exists(dir_.File("nowhere")));
}

INSTANTIATE_TEST_SUITE_P(
    Nodes, ConvertCliOutput,
    ::testing::Values(NodeCase{"Fifo", Node::kFifo}, NodeCase{"CharDevice", Node::kCharDevice},
                      NodeCase{"LinkToDevNull", Node::kLinkToDevNull},
                      NodeCase{"Directory", Node::kDirectory},
                      NodeCase{"DanglingLink", Node::kDanglingLink},
                      NodeCase{"TheFirmwareItself", Node::kFirmware},
                      NodeCase{"LinkToTheFirmware", Node::kLinkToFirmware}),
    [](const auto& info) { return std::string(info.param.name); });

// A link is written through and stays a link; the file keeps its permissions.
TEST_F(ConvertCli, WritesThroughALinkAndKeepsPermissions) {
  // The link holds the relative name "target.img". The existing target has mode 0640, which the
  // written image must keep.
  const std::string firmware =
      dir_.Write("fw.mot", test::Lines({test::Record(1, 0x9000, {0x12}), test::Record(9, 0, {})}));
  const std::string target = dir_.Write("target.img", "old");
  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
  std::filesystem::create_symlink("target.img", dir_.File("link.img"));

  const ChildResult run = Convert({firmware, dir_.File("link.img")});
  EXPECT_EQ(run.status, 0) << run.err;
  // The link must still be a link to the same name, and the target must now hold the full image.
  EXPECT_TRUE(std::filesystem::is_symlink(dir_.File("link.img")));
  EXPECT_EQ(std::filesystem::read_symlink(dir_.File("link.img")), "target.img");
  const std::string image = dir_.Read("target.img");
  ASSERT_EQ(image.size(), 1'048'576u);
  EXPECT_EQ(image[0x9000], '\x12');
  struct stat info {};
  ASSERT_EQ(::stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  // Nothing else left behind: fw.mot, target.img, link.img.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.File("")), {}), 3);
}

// Gives one failing input. Its error text is checked after "FW" is replaced with the firmware
// path.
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
  // When contents is null, the firmware path names a file that was never written.
  const std::string firmware = c.contents ? dir_.Write(c.file, c.contents) : dir_.File(c.file);
  dir_.Write("old.img", "old");
  std::vector<std::string> args = c.kind;
  // Puts any --kind option before the two paths.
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

// BlankMot holds only an end record, so every loaded byte is zero. EmptyBin's .img name would not
// pick the raw loader, so --kind BIN is given.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConvertCliFailure,
    ::testing::Values(
        FailureCase{"MissingMot", "fw.mot", nullptr, {}, "Sb_Convert_File: File Open Error(FW)\n"},
        FailureCase{"BadChecksum", "fw.mot", "S1040000ECEE\n", {}, "Sb_Convert_File: Check Sum Error\n"},
        FailureCase{"BlankMot", "fw.mot", "S9030000FC\n", {"--kind", "MOT"}, "only zero bytes"},
        FailureCase{"MotWithoutEndRecord", "fw.mot", "S1079000DEADBEEF30\n", {}, "Sb_Convert_File: End Record Error\n"},
        FailureCase{"MissingBin", "fw.bin", nullptr, {}, "Sb_Update_Exe: Firmware Bin File(FW) Error.\n"},
        FailureCase{"EmptyBin", "fw.img", "", {"--kind", "BIN"}, "Sb_Update_Exe: Firmware Bin File(FW) Error.\n"},
        FailureCase{"TenByteBin", "fw.bin", "0123456789", {}, "Sb_Update_Exe: Firmware Bin File(FW) Error.\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// --help exits 0 and prints usage on stdout. Each usage error exits 2, prints usage on stderr and
// writes nothing to stdout. The errors covered are: no arguments, one path, three paths, an
// unknown kind, --kind with no value, and an unknown option.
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
