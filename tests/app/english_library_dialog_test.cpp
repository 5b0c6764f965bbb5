// The dialog from the English library the package ships: the boxes' buttons
// read in English, as its texts do, where the built-in Japanese texts get
// Japanese buttons (dialog_update_test.cpp). No word of a box is the view's own.
#include <QTest>

#include "dialog_fixture.h"
#include "file_size_limit.h"
#include "resources/catalogue.h"

namespace qmd::test {
namespace {

QStringList WithoutMnemonics(QStringList texts) {
  for (QString& text : texts) text.remove(QLatin1Char('&'));
  return texts;
}

class EnglishLibraryTest : public DialogTest {
 protected:
  static void SetUpTestSuite() { UseLibrary(QMD_LIBRARY); }
  void SetUp() override {
    WriteControlFile("QMD-318 Updater");
    WriteFirmware();
    MakeDialog();
    dialog->show();
  }
};

TEST_F(EnglishLibraryTest, EraseQuestionAsksYesOrNoInEnglish) {
  boxes->Answer(QStringLiteral("&No"));  // 1008
  QTest::mouseClick(UpdateButton(), Qt::LeftButton);

  ASSERT_EQ(boxes->seen().size(), 1u);
  EXPECT_EQ(boxes->seen()[0].text, Text(msg::kConfirmErase));
  EXPECT_TRUE(boxes->seen()[0].text.startsWith(QStringLiteral("Updating")))
      << boxes->seen()[0].text.toStdString();
  EXPECT_EQ(WithoutMnemonics(boxes->seen()[0].buttons), (QStringList{"Yes", "No"}));
  EXPECT_EQ(StatusLine()->text(), Text(msg::kUpdateFailed));
}

TEST_F(EnglishLibraryTest, LogWriteBoxInTheLibrarysWords) {
  boxes->Answer(QStringLiteral("&Yes"));
  boxes->Answer(QStringLiteral("OK"));
  boxes->Answer(QStringLiteral("OK"));
  {
    const ScopedFileSizeLimit full(20);
    QTest::mouseClick(UpdateButton(), Qt::LeftButton);
  }
  ASSERT_EQ(boxes->seen().size(), 3u);
  EXPECT_EQ(boxes->seen()[2].text, QStringLiteral("The log file \"%1\" could not be written "
                                                  "completely.")
                                       .arg(dir.filePath("update.log")));
  EXPECT_EQ(WithoutMnemonics(boxes->seen()[2].buttons), QStringList{"OK"});
}

}  // namespace
}  // namespace qmd::test
