// Which update package `qmd318 update` works on: --dir; for an installed copy
// the current folder; for a portable copy its own. A folder without a control
// file gets a hint unless --dir named it.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "cli/update_folder.h"
#include "tests/support/english_texts.h"
#include "tests/support/scratch_dir.h"

namespace qmd::cli {
namespace {

// Which of the three scratch folders a case expects FindUpdateFolder to return as the path.
enum class Folder { Dir, Current, Executable };
// Which message UpdateFolderHint must give for the chosen folder; None means the empty string.
enum class Hint { None, CurrentFolder, ExecutableFolder };

// One row: an installed or portable copy, whether --dir was passed, and whether the current folder
// gets a control file; the --dir and executable folders never get one.
struct FolderCase {
  std::string name;
  bool installed;
  bool dirGiven;
  bool controlFileInCurrent;
  Folder expected;
  Hint hint;
};

class UpdateFolderTest : public ::testing::TestWithParam<FolderCase> {};

TEST_P(UpdateFolderTest, PicksTheFolderAndHints) {
  const FolderCase& c = GetParam();
  const test::EnglishTexts english;
  const test::ScratchDir dir;
  const test::ScratchDir current;
  const test::ScratchDir executable;  // no control file beside the program
  // Only the current folder ever holds a control file, so a portable copy, which takes the
  // executable folder, is hinted at even when the current folder has one.
  if (c.controlFileInCurrent) current.Write("Update318Mng.txt", "#FK MOT\n#FN firmware.mot\n");

  // Without --dir the optional is empty and the choice rests on the installed flag alone.
  const UpdateFolder folder =
      FindUpdateFolder(c.dirGiven ? std::optional(dir.str()) : std::nullopt, c.installed,
                       executable.str(), current.str());

  const std::string expected = c.expected == Folder::Dir       ? dir.str()
                               : c.expected == Folder::Current ? current.str()
                                                               : executable.str();
  EXPECT_EQ(folder.path, expected);
  switch (c.hint) {
    case Hint::None:
      EXPECT_EQ(UpdateFolderHint(folder), "");
      break;
    case Hint::CurrentFolder:
      EXPECT_EQ(UpdateFolderHint(folder), "qmd318: there is no Update318Mng.txt in the current folder " +
                                 current.str() +
                                 "; run qmd318 update in the update package's folder, or name "
                                 "that folder with --dir DIR");
      break;
    case Hint::ExecutableFolder:
      EXPECT_EQ(UpdateFolderHint(folder), "qmd318: there is no " + executable.str() +
                                 "/Update318Mng.txt; name the update package's folder with "
                                 "--dir DIR");
      break;
  }
}

// Any --dir wins with no hint, even over a folder without the file; an installed copy takes the
// current folder and is hinted only when that folder lacks the file; a portable copy always takes
// the executable folder and is always hinted.
INSTANTIATE_TEST_SUITE_P(
    Cli, UpdateFolderTest,
    ::testing::Values(
        FolderCase{"InstalledTakesTheCurrentFolder", true, false, true, Folder::Current, Hint::None},
        FolderCase{"InstalledWithoutControlFileHints", true, false, false, Folder::Current,
                   Hint::CurrentFolder},
        FolderCase{"InstalledDirWins", true, true, true, Folder::Dir, Hint::None},
        FolderCase{"InstalledDirWithoutControlFile", true, true, false, Folder::Dir, Hint::None},
        FolderCase{"PortableKeepsItsOwnFolder", false, false, true, Folder::Executable,
                   Hint::ExecutableFolder},
        FolderCase{"PortableWithoutControlFileAnywhere", false, false, false, Folder::Executable,
                   Hint::ExecutableFolder},
        FolderCase{"PortableDirWins", false, true, true, Folder::Dir, Hint::None},
        FolderCase{"PortableDirWithoutControlFile", false, true, false, Folder::Dir, Hint::None}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace qmd::cli
