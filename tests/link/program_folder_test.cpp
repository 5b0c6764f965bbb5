// Where a front end reads its files from: --dir, a control file given as
// argument, or an installed copy's own way to find the folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

#include "link/program_folder.h"

namespace qmd {
namespace {

// One case holds the --dir value, the file argument, whether the copy is installed, and the
// chooser's answer. It also holds the expected folder (empty for none) and whether the chooser
// must be called.
struct FolderCase {
  const char* name;
  std::optional<std::string> dirOption;
  std::optional<std::string> fileArgument;
  bool installed;
  std::optional<std::string> chooserAnswer;
  std::optional<std::string> expected;
  bool chooserAsked;
};

// Lets gtest show a case by its name rather than as raw bytes.
void PrintTo(const FolderCase& c, std::ostream* out) { *out << c.name; }

class FolderTest : public ::testing::TestWithParam<FolderCase> {};

TEST_P(FolderTest, PicksTheFolder) {
  const FolderCase& c = GetParam();
  bool asked = false;
  // The chooser only records that it was called and hands back the case's answer.
  const FolderChooser chooser = [&] {
    asked = true;
    return c.chooserAnswer;
  };
  ProgramFolderRequest request{c.dirOption, c.fileArgument, c.installed};
  EXPECT_EQ(ProgramFolderFor(request, chooser), c.expected);
  EXPECT_EQ(asked, c.chooserAsked);
}

// Computed once when the file loads, for the case whose relative control file resolves against the
// working folder.
const std::string kCwd = std::filesystem::current_path().string();

// --dir wins over everything. Next comes the argument, which gives its own folder, or itself for
// "/". Only an installed copy with neither asks the chooser. A cancelled chooser and a portable
// copy both give no folder.
INSTANTIATE_TEST_SUITE_P(
    , FolderTest,
    ::testing::Values(
        FolderCase{"DirOptionWins", "/srv/pkg", "/home/u/Update318Mng.txt", true, "/x",
                   "/srv/pkg", false},
        FolderCase{"ControlFileGivesItsFolder", {}, "/home/u/pkg/Update318Mng.txt", true, "/x",
                   "/home/u/pkg", false},
        FolderCase{"RelativeControlFileFromTheWorkingFolder", {}, "pkg/Update318Mng.txt", false,
                   {}, kCwd + "/pkg", false},
        FolderCase{"FolderArgumentIsItself", {}, "/", false, {}, "/", false},
        FolderCase{"InstalledAsksAndTakesTheAnswer", {}, {}, true, "/home/u/pkg", "/home/u/pkg",
                   true},
        FolderCase{"InstalledCancelledStartsAsDescribed", {}, {}, true, {}, {}, true},
        FolderCase{"PortableNeverAsks", {}, {}, false, "/x", {}, false}),
    [](const ::testing::TestParamInfo<FolderCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qmd
