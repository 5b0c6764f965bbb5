// The dialog when a resource library with a layout and only some texts is
// the active source: whatever the library holds is shown, whatever it lacks
// stays empty.
#include <QTest>
#include <QTimer>

#include "dialog_fixture.h"
#include "resources/catalogue.h"

namespace qmd::test {
namespace {

class LibraryTest : public DialogTest {
 protected:
  static void SetUpTestSuite() { UseLibrary(QMD_LIBRARY); }
};

TEST_F(LibraryTest, TextsLayoutAndImagesComeOnlyFromTheLibrary) {
  MakeDialog();
  boxes->Answer(kOk);
  dialog->show();

  // No control file: box 1001, whose text the library lacks.
  ASSERT_EQ(boxes->seen().size(), 1u);
  EXPECT_EQ(boxes->seen()[0].text, QString());
  EXPECT_EQ(boxes->seen()[0].icon, QMessageBox::Warning);
  EXPECT_EQ(StatusLine()->text(), QStringLiteral("ライブラリの案内文\n二行目"));
  EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("static_6"))->text(),
            QStringLiteral("Library Layout"));
  EXPECT_TRUE(dialog->windowIcon().isNull()) << "no icon 128 in the library, no fallback";
  const auto* picture = dialog->findChild<QLabel*>(QStringLiteral("picture_129"));
  EXPECT_TRUE(picture->pixmap().isNull());
}

TEST_F(LibraryTest, CloseQuestionWithMissingTextsStillAsks) {
  WriteControlFile();
  WriteFirmware();
  MakeDialog();
  dialog->show();
  ProgressSampler sampler(*dialog, state, {});
  sampler.At(5, [this] {
    dialog->close();
    ASSERT_NE(boxes->Waiting(), nullptr);  // 1015, empty in this library
    QTimer::singleShot(0, dialog.get(), [this] { ScriptedBoxes::Click(*boxes->Waiting(), kNo); });
  });
  boxes->Answer(kYes);  // 1008, empty in this library
  boxes->Answer(kOk);   // 1005: the library's own text

  QTest::mouseClick(UpdateButton(), Qt::LeftButton);

  ASSERT_EQ(boxes->seen().size(), 3u);
  EXPECT_EQ(boxes->seen()[1].text, QString());
  EXPECT_EQ(boxes->seen()[1].buttons, (QStringList{kYes, kNo}));
  EXPECT_EQ(boxes->seen()[2].text, QStringLiteral("Library: done"));
  EXPECT_EQ(StatusLine()->text(), QStringLiteral("Library: done"));
  EXPECT_TRUE(dialog->isVisible()) << "No leaves the dialog open";
}

}  // namespace
}  // namespace qmd::test
