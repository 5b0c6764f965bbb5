// qmd318 update as a script sees it: exit status and where the texts go, for
// the runs that end before any logger is reached.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/firmware_files.h"
#include "tests/support/raw_controls.h"
#include "tests/support/scratch_dir.h"

namespace qmd::test {
namespace {

enum class Stream { Out, Err };

struct ArgsCase {
  std::string name;
  std::vector<std::string> args;  // after "qmd318 update"; "@DIR" is the scratch folder
  bool controlFile;
  int exitStatus;
  Stream stream;
  std::string expected;
};

class UpdateArgsTest : public ::testing::TestWithParam<ArgsCase> {};

TEST_P(UpdateArgsTest, ExitStatusAndMessage) {
  const ArgsCase& c = GetParam();
  ScratchDir dir;
  std::filesystem::create_directories(dir.path() / "sys");
  std::filesystem::create_directories(dir.path() / "dev");
  if (c.controlFile) WriteProgramDir(dir.path(), FirmwareBytes());

  std::vector<std::string> argv = {QMD318_BINARY, "update"};
  for (std::string a : c.args) {
    if (const auto at = a.find("@DIR"); at != std::string::npos) a.replace(at, 4, dir.str());
    argv.push_back(a);
  }
  ChildOptions options;
  // No logger anywhere: discovery looks at empty folders.
  options.extraEnv = {"QMD318_SYSFS=" + dir.str() + "/sys", "QMD318_DEVDIR=" + dir.str() + "/dev"};
  const ChildResult result = RunChild(argv, options);

  EXPECT_EQ(result.status, c.exitStatus) << result.out << result.err;
  const std::string& text = c.stream == Stream::Out ? result.out : result.err;
  EXPECT_NE(text.find(c.expected), std::string::npos) << "out: " << result.out
                                                       << "\nerr: " << result.err;
  // Early ends write no log file.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "update.log"));
}

INSTANTIATE_TEST_SUITE_P(
    Cli, UpdateArgsTest,
    ::testing::Values(
        ArgsCase{"Help", {"--help"}, false, 0, Stream::Out, "usage: qmd318 update"},
        ArgsCase{"UnknownOption", {"--force"}, false, 2, Stream::Err, "unknown argument '--force'"},
        ArgsCase{"StrayArgument", {"--dir", "@DIR", "extra"}, true, 2, Stream::Err,
                 "unknown argument 'extra'"},
        ArgsCase{"DirWithoutValue", {"--dir"}, false, 2, Stream::Err, "--dir needs a value"},
        ArgsCase{"EmptyPort", {"--port="}, false, 2, Stream::Err, "--port needs a value"},
        // A logger plugged in must not be taken for the one an empty location named.
        ArgsCase{"EmptyUsbLocation", {"--dir", "@DIR", "--port", "usb:", "--yes"}, true, 2,
                 Stream::Err, "--port usb: needs the logger's USB location"},
        ArgsCase{"EmptyUsbLocationJoined", {"--dir=@DIR", "--port=usb:", "--yes"}, true, 2,
                 Stream::Err, "--port usb: needs the logger's USB location"},
        ArgsCase{"NoControlFile", {"--dir", "@DIR", "--yes"}, false, 1, Stream::Err,
                 "制御ファイルが異常です。"},
        // A copy in the build tree is portable: it looks beside itself, finds nothing there.
        ArgsCase{"NoDirNoControlFileHints", {"--yes"}, false, 1, Stream::Err,
                 "/Update318Mng.txt がありません。--dir DIR でアップデートパッケージのフォルダーを指定してください"},
        ArgsCase{"DryRunHintsAlike", {"--dry-run"}, false, 1, Stream::Err,
                 "/Update318Mng.txt がありません。--dir DIR でアップデートパッケージのフォルダーを指定してください"},
        ArgsCase{"NoLogger", {"--dir=@DIR", "--yes"}, true, 1, Stream::Err,
                 "QMD-318 が接続されていません。TQMD-318をUSBでパソコンに接続してください。"},
        ArgsCase{"NamedPortMissing", {"--dir", "@DIR", "--port", "@DIR/dev/ttyACM9", "--yes"},
                 true, 1, Stream::Err, "QMD-318 が接続されていません。"},
        ArgsCase{"NamedPortMissingSaysWhatItLookedFor",
                 {"--dir", "@DIR", "--port", "@DIR/dev/ttyACM9", "--yes"}, true, 1, Stream::Err,
                 "/dev/ttyACM9 にQMD-318 が見つかりません。見つかったQMD-318: なし\n"},
        ArgsCase{"UsbLocationMissingSaysWhatItLookedFor",
                 {"--dir", "@DIR", "--port", "usb:9-9", "--dry-run"}, true, 1, Stream::Err,
                 "qmd318: --port usb:9-9 にQMD-318 が見つかりません。見つかったQMD-318: なし\n"},
        ArgsCase{"AllWithPort", {"--all", "--port", "/dev/ttyACM0"}, false, 2, Stream::Err,
                 "--port names one logger"},
        ArgsCase{"AllNoControlFile", {"--all", "--dir", "@DIR"}, false, 1, Stream::Err,
                 "制御ファイルが異常です。"},
        ArgsCase{"AllNoLogger", {"--all", "--dir", "@DIR"}, true, 1, Stream::Err,
                 "QMD-318 が接続されていません。"},
        // Outputs that would wreck each other: refused before anything runs.
        ArgsCase{"ReportIsTheLog", {"--dir", "@DIR", "--yes", "--report", "@DIR/update.log"}, true,
                 2, Stream::Err, "--report names the update's log file"},
        ArgsCase{"TraceIsTheLog", {"--dir", "@DIR", "--yes", "--trace", "@DIR/sys/../update.log"},
                 true, 2, Stream::Err, "--trace names the update's log file"},
        ArgsCase{"ReportIsTheTrace",
                 {"--dir", "@DIR", "--yes", "--report", "@DIR/run.jsonl", "--trace",
                  "@DIR/./run.jsonl"},
                 true, 2, Stream::Err, "--report and --trace name the same file"}),
    [](const auto& info) { return info.param.name; });

// A slip of the keys: one line naming it and what was meant, then a short
// usage; the whole text stays behind --help.
TEST(UsageErrors, TypoGetsOneLineASuggestionAndAShortUsage) {
  const std::string updateUsage =
      "usage: qmd318 update [--dir DIR] [--port DEVICE|usb:LOCATION] [--yes] [OPTION]...\n"
      "       qmd318 update --all|--watch [--dir DIR] [--yes] [OPTION]...\n"
      "       qmd318 update --help shows every option\n";
  const std::string mainUsage =
      "usage: qmd318 update|convert|ports|trace|history|package [ARGS]\n"
      "       qmd318 COMMAND --help shows a command's options\n"
      "       qmd318 --help shows every command; qmd318 --version the version\n";
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"update", "--yse"}, "qmd318 update: unknown argument '--yse'; did you mean --yes?\n" + updateUsage},
      {{"update", "--dri-run"},
       "qmd318 update: unknown argument '--dri-run'; did you mean --dry-run?\n" + updateUsage},
      {{"update", "--prot=usb:1-1"},
       "qmd318 update: unknown argument '--prot=usb:1-1'; did you mean --port?\n" + updateUsage},
      {{"update", "--force"}, "qmd318 update: unknown argument '--force'\n" + updateUsage},
      {{"update", "-x"}, "qmd318 update: unknown argument '-x'\n" + updateUsage},
      {{"update", "--dir"}, "qmd318 update: --dir needs a value\n" + updateUsage},
      {{"updte"}, "qmd318: unknown command 'updte'; did you mean update?\n" + mainUsage},
      {{"--verison"}, "qmd318: unknown option '--verison'; did you mean --version?\n" + mainUsage},
      {{"flash"}, "qmd318: unknown command 'flash'\n" + mainUsage},
      {{"up\x1b[2Jdate"}, "qmd318: unknown command 'up\\x1b[2Jdate'\n" + mainUsage},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv = {QMD318_BINARY};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const ChildResult run = RunChild(argv);
    EXPECT_EQ(run.status, 2) << c.args.back();
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.out, "");
  }
}

// A --dir that is not there: the box and the line that says why, each run in
// its one language (the build tree's English library for English).
TEST(MissingPackage, FolderThatIsNotThereIsSaidInTheRunsLanguage) {
  const ScratchDir dir;
  const std::string missing = dir.str() + "/nonexist";
  const struct {
    const char* lang;
    std::string err;
  } cases[] = {
      {"ja_JP.UTF-8", "制御ファイルが異常です。\nqmd318: フォルダー " + missing + " がありません\n"},
      {"en_US.UTF-8", "The control file is faulty.\nqmd318: the folder " + missing + " does not exist\n"},
  };
  for (const auto& c : cases) {
    ChildOptions options;
    options.extraEnv = {std::string("LANG=") + c.lang, "QMD318_SYSFS=" + dir.str(),
                        "QMD318_DEVDIR=" + dir.str()};
    const ChildResult run = RunChild({QMD318_BINARY, "update", "--dir", missing, "--yes"}, options);
    EXPECT_EQ(run.status, 1) << c.lang;
    EXPECT_EQ(run.err, c.err) << c.lang;
  }
}

// File and folder names are texts from outside too: a missing package folder,
// a missing firmware file to convert and a stray argument, each named with
// every control a name may hold, reach the terminal escaped.
TEST(MissingPackage, NamesOfFilesNeverReachTheTerminalRaw) {
  const ScratchDir dir;
  for (const HostileText& hostile : kHostileTexts) {
    SCOPED_TRACE(hostile.name);
    const std::string name = dir.str() + "/pkg" + hostile.text;
    const std::vector<std::string> runs[] = {
        {QMD318_BINARY, "update", "--dir", name, "--yes"},
        {QMD318_BINARY, "update", "--dry-run", "--dir", name},
        {QMD318_BINARY, "convert", name + ".bin", dir.str() + "/image.bin"},
        {QMD318_BINARY, "update", name},
        {QMD318_BINARY, "ports", name},
    };
    for (const std::vector<std::string>& argv : runs) {
      ChildOptions options;
      options.extraEnv = {"QMD318_SYSFS=" + dir.str(), "QMD318_DEVDIR=" + dir.str()};
      const ChildResult run = RunChild(argv, options);
      EXPECT_NE(run.status, 0) << argv[1];
      EXPECT_EQ(FirstRawControl(run.out, true), "") << argv[1];
      EXPECT_EQ(FirstRawControl(run.err, true), "") << argv[1];
      EXPECT_NE((run.out + run.err).find("/pkg"), std::string::npos) << argv[1] << run.err;
    }
  }
}

TEST(UsageErrors, EveryWayOfAskingForTheVersion) {
  for (const char* ask : {"--version", "-V", "version"}) {
    const ChildResult run = RunChild({QMD318_BINARY, ask});
    EXPECT_EQ(run.status, 0) << ask;
    EXPECT_EQ(run.out.rfind("qmd318 " QMD_VERSION "\n", 0), 0u) << ask << ": " << run.out;
  }
}

}  // namespace
}  // namespace qmd::test
