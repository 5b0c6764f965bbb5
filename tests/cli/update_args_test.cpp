// qmd318 update as a script sees it: exit status and where the texts go, for
// the runs that end before any logger is reached.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/firmware_files.h"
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

}  // namespace
}  // namespace qmd::test
