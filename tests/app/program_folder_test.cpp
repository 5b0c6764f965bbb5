// The installed dialog's folder: a control file given as argument, or the
// folder chooser.
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QTimer>

#include <optional>
#include <string>

#include "app/qt/program_folder.h"
#include "base/executable_path.h"
#include "base/paths.h"
#include "dialog_fixture.h"
#include "resources/catalogue.h"
#include "update/control_settings.h"

namespace qmd::test {
namespace {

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
