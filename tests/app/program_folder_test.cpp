// Where the dialog reads its files from: --dir, a control file given as
// argument, or the folder chooser of an installed copy.
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QTimer>

#include <optional>
#include <ostream>
#include <string>

#include "link/executable_path.h"
#include "app/qt/program_folder.h"
#include "dialog_fixture.h"
#include "resources/catalogue.h"
#include "update/control_settings.h"

namespace qmd::test {
namespace {

struct FolderCase {
  const char* name;
  std::optional<std::string> dirOption;
  std::optional<std::string> fileArgument;
  bool installed;
  std::optional<std::string> chooserAnswer;
  std::optional<std::string> expected;
  bool chooserAsked;
};

void PrintTo(const FolderCase& c, std::ostream* out) { *out << c.name; }

class FolderTest : public ::testing::TestWithParam<FolderCase> {};

TEST_P(FolderTest, PicksTheFolder) {
  const FolderCase& c = GetParam();
  bool asked = false;
  const FolderChooser chooser = [&] {
    asked = true;
    return c.chooserAnswer;
  };
  ProgramFolderRequest request{c.dirOption, c.fileArgument, c.installed};
  EXPECT_EQ(ProgramFolderFor(request, chooser), c.expected);
  EXPECT_EQ(asked, c.chooserAsked);
}

const std::string kCwd = QDir::currentPath().toStdString();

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

TEST(InstalledCopy, OnlyTheInstallPrefixBinaryFolder) {
  EXPECT_TRUE(IsInstalledCopy(QMD_INSTALL_BINDIR));
  EXPECT_FALSE(IsInstalledCopy(GetProgramDir()));  // the build tree: a portable copy
  EXPECT_FALSE(IsInstalledCopy(""));
}

using FolderDialogTest = DialogTest;

// What a file manager does on opening the control file.
TEST_F(FolderDialogTest, ControlFileArgumentOpensOnItsFolder) {
  WriteControlFile("QMD-318 ファームウェア更新", "Ver 2.10");
  const std::string controlFile = JoinPath(dir.path().toStdString(), kControlFileName);
  MakeDialog(ProgramFolderFor({{}, controlFile, true}, [] {
    ADD_FAILURE() << "the chooser was shown";
    return std::optional<std::string>();
  }));
  dialog->show();

  EXPECT_TRUE(boxes->seen().empty());
  EXPECT_EQ(dialog->programDir(), dir.path().toStdString());
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("QMD-318 ファームウェア更新"));
  EXPECT_EQ(VersionLabel()->text(), QStringLiteral("Ver 2.10"));
}

// The real chooser, answered as a user would: pick a folder and accept, or cancel.
std::optional<std::string> ChooseWith(const QString& folder) {
  QTimer::singleShot(0, [folder] {
    auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (chooser == nullptr) {
      ADD_FAILURE() << "no folder chooser is up";
      return;
    }
    EXPECT_EQ(chooser->windowTitle(), QString::fromUtf8(kControlFileName));
    if (folder.isEmpty()) {
      chooser->reject();
      return;
    }
    chooser->setDirectory(folder);
    chooser->selectFile(folder);
    static_cast<QDialog*>(chooser)->accept();  // QFileDialog::accept is protected
  });
  return AskForProgramFolder();
}

TEST_F(FolderDialogTest, InstalledCopyAsksForTheFolder) {
  WriteControlFile("QMD-318 ファームウェア更新", "Ver 2.10");
  const QString folder = dir.path();
  MakeDialog(ProgramFolderFor({{}, {}, true}, [folder] { return ChooseWith(folder); }));
  dialog->show();

  EXPECT_TRUE(boxes->seen().empty());
  EXPECT_EQ(QDir(QString::fromStdString(dialog->programDir())), QDir(folder));
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("QMD-318 ファームウェア更新"));
}

// Cancelled: the start as described, beside the executable, where an
// installed copy finds no control file (box 1001).
TEST_F(FolderDialogTest, CancelledChooserStartsBesideTheExecutable) {
  MakeDialog(ProgramFolderFor({{}, {}, true}, [] { return ChooseWith(QString()); }));
  boxes->Answer(kOk);
  dialog->show();

  EXPECT_EQ(dialog->programDir(), GetProgramDir());
  ASSERT_EQ(boxes->seen().size(), 1u);
  EXPECT_EQ(boxes->seen()[0].text, Text(msg::kControlFileFaulty));
}

}  // namespace
}  // namespace qmd::test
