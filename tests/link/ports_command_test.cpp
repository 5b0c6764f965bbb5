// `qmd318 ports` run as a program over a sysfs-like tree and pseudo-terminals.

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "link/serial_port.h"
#include "link_test_support.h"
#include "tests/support/child_process.h"
#include "tests/support/scratch_dir.h"

namespace qmd {
namespace {

using test::ChildResult;
using test::Pty;

ChildResult RunPorts(const std::vector<std::string>& arguments,
                     const std::string& binary = QMD318_BINARY) {
  std::vector<std::string> argv = {binary, "ports"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  test::ChildOptions options;
  options.extraEnv = {"LC_ALL=C"};
  return test::RunChild(argv, options);
}

// The build's copy has no library beside it, and C names no language.
const std::string kLibraryLine =
    "resource library: built-in Japanese (no library in place; LC_ALL=C names no language)\n";

using PortsCommand = test::SysfsTest;

TEST_F(PortsCommand, ListsEachRecordedPortWithWhetherItOpens) {
  RecordLogger("ttyACM2", "1-1");
  RecordLogger("ttyACM6", "1-2");
  RecordLogger("ttyUSB0", "1-3");
  Pty free;
  Pty busy;
  free.LinkAs(DevDir() / "ttyACM6");
  busy.LinkAs(DevDir() / "ttyUSB0");
  SerialPort held;
  ASSERT_EQ(Comm_OpenDevice(LinkServices{}, 129, 1024, 1024, 19200, held), kCommOk);
  const std::string dev = DevDir().string();

  // The holder is this test; the fix follows the listing.
  std::string name = test::ReadFile("/proc/self/comm");
  name.pop_back();
  const std::string holder = name + ", pid " + std::to_string(::getpid());

  // The built-in resources speak Japanese, and so does the listing.
  const ChildResult run = RunPorts({});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "COM3\t" + dev + "/ttyACM2\t開けません\tusb:1-1\n" +
                         "COM7\t" + dev + "/ttyACM6\t空き\tusb:1-2\n" +
                         "COM129\t" + dev + "/ttyUSB0\t使用中: 他のプログラム（" + holder +
                         "）が使用しています\tusb:1-3\n\nCOM129 (" + dev +
                         "/ttyUSB0) は他のプログラム（" + holder +
                         "）が使用しています。\nそのプログラムを終了してから、もう一度実行して"
                         "ください。\n" + kLibraryLine);

  // A copy with the English library beside it lists in English.
  const test::ScratchDir copy;
  std::filesystem::copy_file(QMD318_BINARY, copy.path() / "qmd318");
  std::filesystem::copy_file(QMD_ENGLISH_LIBRARY, copy.path() / "QMD318UpdateRes.dll");
  const ChildResult english = RunPorts({}, copy.File("qmd318"));
  EXPECT_EQ(english.status, 0);
  EXPECT_EQ(english.out, "COM3\t" + dev + "/ttyACM2\tcannot be opened\tusb:1-1\n" +
                             "COM7\t" + dev + "/ttyACM6\tfree\tusb:1-2\n" +
                             "COM129\t" + dev + "/ttyUSB0\tbusy: held by another program (" +
                             holder + ")\tusb:1-3\n\nCOM129 (" + dev +
                             "/ttyUSB0) is held by another program (" + holder +
                             ").\nClose that program and try again.\nresource library: " +
                             copy.File("QMD318UpdateRes.dll") + " (beside the program)\n");
}

TEST_F(PortsCommand, SaysPlainlyWhenNoPortIsFound) {
  const ChildResult run = RunPorts({});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "USB ID 1209-0318 のポートが見つかりません\n" + kLibraryLine);
}

TEST_F(PortsCommand, HelpAndUsageErrors) {
  const ChildResult help = RunPorts({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("usage: qmd318 ports"), std::string::npos);

  const ChildResult wrong = RunPorts({"--bogus"});
  EXPECT_EQ(wrong.status, 2);
  EXPECT_EQ(wrong.out, "");
}

}  // namespace
}  // namespace qmd
