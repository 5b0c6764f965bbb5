// `qmd318 ports` run as a program over a sysfs-like tree and pseudo-terminals.

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "link/serial_port.h"
#include "link_test_support.h"
#include "tests/support/child_process.h"
#include "tests/support/raw_controls.h"
#include "tests/support/scratch_dir.h"

namespace qmd {
namespace {

using test::ChildResult;
using test::Pty;

// Runs the program's ports subcommand as a child process, with any extra arguments appended.
// LC_ALL=C is put in its environment so that the locale names no language, and the library line
// then says so. The second argument lets a test run a copy placed elsewhere.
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
  // Per the expected listing, ttyACM2 becomes COM3, ttyACM6 becomes COM7 and ttyUSB0 becomes
  // COM129.
  RecordLogger("ttyACM2", "1-1");
  RecordLogger("ttyACM6", "1-2");
  RecordLogger("ttyUSB0", "1-3");
  // Only ttyACM6 and ttyUSB0 get a pseudo-terminal in the device folder. ttyACM2 has nothing
  // there, so the listing reports it as unable to open.
  Pty free;
  Pty busy;
  free.LinkAs(DevDir() / "ttyACM6");
  busy.LinkAs(DevDir() / "ttyUSB0");
  SerialPort held;
  // Opening port 129 in this process holds ttyUSB0 while the child runs, so the child reports it
  // as busy and names this process as the holder.
  ASSERT_EQ(Comm_OpenDevice(LinkServices{}, 129, 1024, 1024, 19200, held), kCommOk);
  const std::string dev = DevDir().string();

  // The holder is this test; the fix follows the listing.
  std::string name = test::ReadFile("/proc/self/comm");
  // /proc/self/comm ends with a newline, which pop_back removes before the pid is appended.
  name.pop_back();
  const std::string holder = name + ", pid " + std::to_string(::getpid());

  // The built-in resources speak Japanese, and so does the listing.
  const ChildResult run = RunPorts({});
  // The exit status is 0 even with busy or unopenable ports. Each line is tab-separated: port,
  // device, state, then a usb: location. A blank line follows, then the hint for the busy port,
  // then the library line.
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
  // The copy's folder holds the binary and the English library under the name the program looks
  // for beside itself. The library line then reports that path.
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

// Built from source and run where it was built: the build's English library
// serves a user whose language is not Japanese, before anything is installed.
TEST_F(PortsCommand, BuildTreeCopySpeaksTheUsersLanguage) {
  // No loggers are recorded in this test, so the listing is the not-found line. With an English
  // LANG, the build's English library is chosen and named.
  test::ChildOptions options;
  options.extraEnv = {"LANG=en_US.UTF-8"};
  const ChildResult run = test::RunChild({QMD318_BINARY, "ports"}, options);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "no port found for USB ID 1209-0318\nresource library: " +
                         std::string(QMD_ENGLISH_LIBRARY) +
                         " (the English library; LANG=en_US.UTF-8 is not Japanese)\n");
}

// For a script: the same JSON whatever the language, nothing else on stdout;
// the hints and the library line for people on stderr.
TEST_F(PortsCommand, JsonListingIsTheSameInEveryLanguage) {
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
  std::string name = test::ReadFile("/proc/self/comm");
  name.pop_back();
  const std::string holder = name + ", pid " + std::to_string(::getpid());

  const test::ScratchDir copy;
  std::filesystem::copy_file(QMD318_BINARY, copy.path() / "qmd318");
  std::filesystem::copy_file(QMD_ENGLISH_LIBRARY, copy.path() / "QMD318UpdateRes.dll");
  // Both runs list the same ports: one uses the built-in Japanese resources and the other the
  // English library copy. Their stdout must be byte for byte the same.
  const ChildResult japanese = RunPorts({"--json"});
  const ChildResult english = RunPorts({"--json"}, copy.File("qmd318"));
  ASSERT_EQ(japanese.status, 0) << japanese.err;
  ASSERT_EQ(english.status, 0) << english.err;
  EXPECT_EQ(japanese.out, english.out);
  // Each port carries its name, number, device, state and location. Only the busy one also carries
  // a holder.
  const nlohmann::json expected = {
      {"ports",
       {{{"port", "COM3"}, {"number", 3}, {"device", dev + "/ttyACM2"}, {"state", "cannot_open"},
         {"location", "1-1"}},
        {{"port", "COM7"}, {"number", 7}, {"device", dev + "/ttyACM6"}, {"state", "free"},
         {"location", "1-2"}},
        {{"port", "COM129"}, {"number", 129}, {"device", dev + "/ttyUSB0"}, {"state", "busy"},
         {"holder", holder}, {"location", "1-3"}}}}};
  // stdout must parse as JSON with nothing around it, while the human hint and the library line
  // are looked for on stderr.
  EXPECT_EQ(nlohmann::json::parse(japanese.out), expected) << japanese.out;
  EXPECT_NE(japanese.err.find("は他のプログラム（" + holder + "）が使用しています。"), std::string::npos)
      << japanese.err;
  EXPECT_NE(japanese.err.find(kLibraryLine), std::string::npos) << japanese.err;
  EXPECT_NE(english.err.find("is held by another program (" + holder + ")"), std::string::npos)
      << english.err;
}

TEST_F(PortsCommand, SaysPlainlyWhenNoPortIsFound) {
  // An empty tree still exits 0, with the Japanese not-found line followed by the library line.
  const ChildResult run = RunPorts({});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "USB ID 1209-0318 のポートが見つかりません\n" + kLibraryLine);
}

// The USB location is a folder's name and the serial number the device's own
// words: whatever they hold, each port is one line and nothing reaches the
// terminal raw.
TEST_F(PortsCommand, LocationAndSerialNumberNeverReachTheTerminalRaw) {
  // Each hostile text gets a fresh tree with two loggers: one whose USB folder name ends with the
  // text, and one whose serial file holds "A1" followed by the text.
  for (const test::HostileText& hostile : test::kHostileTexts) {
    SCOPED_TRACE(hostile.name);
    const test::ScratchDir tree;
    test::SysfsTree sysfs(tree.path());
    // This scoped value replaces the fixture's QMD318_SYSFS for the current iteration only.
    const test::ScopedEnv sysfsEnv("QMD318_SYSFS", tree.path().string());
    const std::filesystem::path located = sysfs.AddUsbDevice("1-1" + hostile.text, "1209", "0318");
    sysfs.AddTty("ttyACM0", located);
    const std::filesystem::path serial = sysfs.AddUsbDevice("1-2", "1209", "0318");
    // AddUsbDevice returns the interface, so its parent is the device folder where the serial file
    // belongs.
    std::ofstream(serial.parent_path() / "serial") << "A1" << hostile.text << '\n';
    sysfs.AddTty("ttyACM1", serial);
    const ChildResult run = RunPorts({});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(test::FirstRawControl(run.out, true), "");
    std::vector<std::string> portLines;
    // `at` starts each line, and find+1 moves it to the next. The break at the last line stops
    // find from returning npos, which would wrap to 0 and restart the scan.
    for (std::size_t at = 0; at < run.out.size(); at = run.out.find('\n', at) + 1) {
      // The first five characters of each COM line are kept. Exactly "COM1\t" and "COM2\t" show
      // that the hostile text neither split a port line nor added one.
      if (run.out.compare(at, 3, "COM") == 0) portLines.push_back(run.out.substr(at, 5));
      if (run.out.find('\n', at) == std::string::npos) break;
    }
    EXPECT_EQ(portLines, (std::vector<std::string>{"COM1\t", "COM2\t"})) << run.out;
    // The usb: and serial: prefixes must still be present, whatever became of the text after them.
    EXPECT_NE(run.out.find("\tusb:1-1"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\tserial:A1"), std::string::npos) << run.out;
  }
}

TEST_F(PortsCommand, HelpAndUsageErrors) {
  // --help exits 0 and prints the usage on stdout. An unknown option exits 2 and leaves stdout
  // empty.
  const ChildResult help = RunPorts({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("usage: qmd318 ports"), std::string::npos);

  const ChildResult wrong = RunPorts({"--bogus"});
  EXPECT_EQ(wrong.status, 2);
  EXPECT_EQ(wrong.out, "");
}

}  // namespace
}  // namespace qmd
