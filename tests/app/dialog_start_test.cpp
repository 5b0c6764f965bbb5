// The dialog as it opens: layout 102, the control file, focus, and how it
// ends while idle.
#include <QApplication>
#include <QFontInfo>
#include <QTest>

#include <functional>
#include <ostream>

#include "app/qt/dialog_units.h"
#include "dialog_fixture.h"
#include "resources/catalogue.h"

namespace qmd::test {
namespace {

using StartTest = DialogTest;

TEST_F(StartTest, WithoutControlFileWarnsWithEmptyCaptionAndStillOpens) {
  MakeDialog();
  // The warning appears during show(), after MakeDialog(), so its OK answer has to be queued
  // before show() is called.
  boxes->Answer(kOk);
  dialog->show();

  ASSERT_EQ(boxes->seen().size(), 1u);
  const SeenBox& box = boxes->seen()[0];
  EXPECT_EQ(box.text, Text(msg::kControlFileFaulty));
  EXPECT_EQ(box.caption, QString());
  EXPECT_EQ(box.icon, QMessageBox::Warning);
  EXPECT_EQ(box.buttons, QStringList{kOk});

  EXPECT_TRUE(dialog->isVisible());
  // With no control file, the title and version label stay empty, but the status line still gets
  // its prompt.
  EXPECT_EQ(dialog->windowTitle(), QString());
  EXPECT_EQ(VersionLabel()->text(), QString());
  EXPECT_EQ(StatusLine()->text(), Text(msg::kPressUpdate));
  EXPECT_FALSE(StatusLine()->text().isEmpty());
  EXPECT_EQ(ProgressBar()->minimum(), 0);
  EXPECT_EQ(ProgressBar()->maximum(), 100);
  EXPECT_EQ(ProgressBar()->value(), 0);
  EXPECT_EQ(dialog->updateInProgress(), 0);
  EXPECT_EQ(dialog->programDir(), dir.path().toStdString());
}

TEST_F(StartTest, ControlFileGivesCaptionAndVersionLabel) {
  // Both strings must reach the title and the version label unchanged, including the non-ASCII
  // caption.
  WriteControlFile("QMD-318 ファームウェア更新", "Ver 2.10");
  MakeDialog();
  dialog->show();

  EXPECT_TRUE(boxes->seen().empty());
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("QMD-318 ファームウェア更新"));
  EXPECT_EQ(VersionLabel()->text(), QStringLiteral("Ver 2.10"));
  EXPECT_EQ(StatusLine()->text(), Text(msg::kPressUpdate));
}

TEST_F(StartTest, CaptionFromControlFileIsPlainText) {
  // The control file is written raw, with CRLF line ends; the #TT text becomes both the box
  // caption and the window title.
  WriteFile(kControlFileName, "#TT <b>x</b>\r\n#PV v\r\n");  // no firmware: box 1001
  MakeDialog();
  boxes->Answer(kOk);
  dialog->show();

  ASSERT_EQ(boxes->seen().size(), 1u);
  EXPECT_EQ(boxes->seen()[0].caption, QStringLiteral("<b>x</b>"));
  // The markup stays literal: the caption is shown as plain text, not as rich text.
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("<b>x</b>"));
}

TEST_F(StartTest, LayoutHoldsTheSevenControlsInDialogUnits) {
  WriteControlFile();
  MakeDialog();
  // The layout's default; once shown, the focused button takes that role.
  EXPECT_TRUE(CloseButton()->isDefault());
  dialog->show();

  // Controls are found by object name; the order of direct children is the order in which the
  // layout adds them.
  const QWidget* form = dialog->findChild<QWidget*>(QStringLiteral("layout_102"));
  ASSERT_NE(form, nullptr);
  QStringList names;
  for (const QWidget* child : form->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    names << child->objectName();
  }
  EXPECT_EQ(names, (QStringList{"control_1000", "control_1003", "control_1001", "control_1002",
                                "picture_129", "static_6", "control_1"}));

  EXPECT_EQ(UpdateButton()->text(), QStringLiteral("アップデート"));
  EXPECT_EQ(CloseButton()->text(), QStringLiteral("閉じる"));
  EXPECT_TRUE(VersionLabel()->alignment() & Qt::AlignRight);
  EXPECT_EQ(form->findChild<QLabel*>(QStringLiteral("static_6"))->text(),
            QStringLiteral("Norvale Instruments"));
  EXPECT_FALSE(ProgressBar()->isTextVisible());

  const auto* picture = form->findChild<QLabel*>(QStringLiteral("picture_129"));
  // The picture keeps its pixmap's 40x15 size, and the label is sized to match, with no scaling.
  EXPECT_EQ(picture->pixmap().size(), QSize(40, 15));
  EXPECT_EQ(picture->size(), QSize(40, 15));
  auto sizes = dialog->windowIcon().availableSizes();
  // Sorting by width makes the comparison independent of the order in which the icon sizes were
  // added.
  std::sort(sizes.begin(), sizes.end(), [](QSize a, QSize b) { return a.width() < b.width(); });
  EXPECT_EQ(sizes, (QList<QSize>{{16, 16}, {24, 24}, {32, 32}, {48, 48}}));

  // Asked for by name, a Japanese gothic face stands in for the Windows font.
  const QString family = QFontInfo(dialog->font()).family();
  EXPECT_TRUE(family.contains(QStringLiteral("Gothic"))) << family.toStdString();
  EXPECT_EQ(dialog->font().pointSize(), 9);

  // The base comes from the dialog's font; a zero cx or cy would make every converted size zero,
  // so the test stops there.
  const DialogUnitBase base = DialogUnitBaseOf(dialog->font());
  ASSERT_GT(base.cx, 0);
  ASSERT_GT(base.cy, 0);
  EXPECT_EQ(dialog->size(), DialogUnitsToPixels(QSize(213, 96), base));
  // Equal minimum and maximum sizes mean the dialog cannot be resized.
  EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize());
  EXPECT_EQ(UpdateButton()->geometry(), DialogUnitsToPixels(QRect(7, 7, 63, 18), base));
  EXPECT_EQ(CloseButton()->geometry(), DialogUnitsToPixels(QRect(156, 73, 50, 16), base));
  EXPECT_EQ(StatusLine()->geometry(), DialogUnitsToPixels(QRect(7, 54, 199, 18), base));
  EXPECT_TRUE(StatusLine()->wordWrap()) << "text 1000 takes two lines";

  // Only the title bar is requested; with no close or system-menu button, the dialog ends through
  // its own controls, Escape or close().
  const Qt::WindowFlags flags = dialog->windowFlags();
  EXPECT_TRUE(flags & Qt::WindowTitleHint);
  EXPECT_FALSE(flags & (Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                        Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
}

TEST(DialogUnits, ConvertWithRounding) {
  const DialogUnitBase base{6, 13};
  // Horizontal units scale by cx/4 and vertical units by cy/8, rounding halves up: 213*6/4=319.5
  // gives 320 and 96*13/8=156; 7*6/4=10.5 gives 11, 7*13/8=11.375 gives 11, 63*6/4=94.5 gives 95,
  // and 18*13/8=29.25 gives 29.
  EXPECT_EQ(DialogUnitsToPixels(QSize(213, 96), base), QSize(320, 156));
  EXPECT_EQ(DialogUnitsToPixels(QRect(7, 7, 63, 18), base), QRect(11, 11, 95, 29));
}

TEST_F(StartTest, FocusStartsOnUpdateTabKeepsToTheTwoButtonsEnterPressesTheFocusedOne) {
  WriteControlFile();
  MakeDialog();
  dialog->show();
  // The window must be active before key clicks reach the focus widget.
  QApplication::setActiveWindow(dialog.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));

  EXPECT_EQ(QApplication::focusWidget(), UpdateButton());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), CloseButton());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), UpdateButton());

  // Enter presses the focused button: the update starts (and finds no firmware).
  boxes->Answer(kOk);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  ASSERT_EQ(boxes->seen().size(), 1u);
  EXPECT_EQ(boxes->seen()[0].text, Text(msg::kFirmwareFileError));
  EXPECT_TRUE(dialog->isVisible());
}

// One way of ending an idle dialog: name labels the case, act performs the ending, and result is
// the code exec() must return.
struct IdleEnd {
  const char* name;
  std::function<void(UpdaterDialog&)> act;
  int result;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const IdleEnd& end, std::ostream* out) { *out << end.name; }

class IdleEndTest : public DialogTest, public ::testing::WithParamInterface<IdleEnd> {};

TEST_P(IdleEndTest, EndsAtOnceWithoutQuestion) {
  WriteControlFile();
  MakeDialog();
  // A zero-delay single shot runs act only once exec() has started its event loop.
  QTimer::singleShot(0, dialog.get(), [this] { GetParam().act(*dialog); });
  QTimer watchdog;  // a dialog that does not end fails instead of hanging
  watchdog.setSingleShot(true);
  // If the dialog hangs, it ends with -9, which no case expects, so the test fails instead of
  // blocking.
  QObject::connect(&watchdog, &QTimer::timeout, dialog.get(), [this] { dialog->done(-9); });
  watchdog.start(20000);

  EXPECT_EQ(dialog->exec(), GetParam().result);
  EXPECT_TRUE(boxes->seen().empty());
  EXPECT_FALSE(dialog->isVisible());
}

// The empty prefix leaves each case's name as its own test name.
INSTANTIATE_TEST_SUITE_P(
    , IdleEndTest,
    ::testing::Values(
        IdleEnd{"CloseButton",
                [](UpdaterDialog& d) {
                  // control_1 is the Close button; a click on it accepts the dialog.
                  QTest::mouseClick(d.findChild<QPushButton*>("control_1"), Qt::LeftButton);
                },
                QDialog::Accepted},
        IdleEnd{"EnterOnClose",
                [](UpdaterDialog& d) {
                  QApplication::setActiveWindow(&d);
                  // A failed ASSERT here returns only from this lambda; the dialog then runs on
                  // until the watchdog ends it.
                  ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
                  d.findChild<QPushButton*>("control_1")->setFocus();
                  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
                },
                QDialog::Accepted},
        IdleEnd{"Escape", [](UpdaterDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); },
                QDialog::Rejected},
        IdleEnd{"WindowClose", [](UpdaterDialog& d) { d.close(); },
                QDialog::Rejected}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qmd::test
