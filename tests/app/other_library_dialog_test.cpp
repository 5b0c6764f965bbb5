// The dialog from a resource library with a layout, texts, icon and bitmap of
// its own: the template decides the controls, their places, font, styles and
// the title bar.
#include <QFontInfo>
#include <QTest>

#include "app/qt/dialog_units.h"
#include "dialog_fixture.h"
#include "resources/catalogue.h"

namespace qmd::test {
namespace {

// Runs UseLibrary(QMD_LIBRARY) once before the suite's first test, so each dialog below is built
// with that library's layout, texts and images.
class OtherLibraryTest : public DialogTest {
 protected:
  static void SetUpTestSuite() { UseLibrary(QMD_LIBRARY); }
};

TEST_F(OtherLibraryTest, TemplateDecidesControlsPlacesAndStyles) {
  WriteControlFile("Title from the control file", "v9");
  MakeDialog();
  // Before show the caption is the template's; show reads the control file, whose title then
  // replaces it, and with a control file in place no box comes up.
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Other caption"));
  dialog->show();
  EXPECT_TRUE(boxes->seen().empty());
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Title from the control file"));

  const QWidget* form = dialog->findChild<QWidget*>(QStringLiteral("layout_102"));
  ASSERT_NE(form, nullptr);
  QStringList names;
  // Only direct children are collected, in their order; the list comparison below also checks that
  // order.
  for (const QWidget* child : form->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    names << child->objectName();
  }
  // The edit field is no control this dialog drives: it is left out.
  EXPECT_EQ(names, (QStringList{"control_1000", "control_1", "control_1003", "control_1001",
                                "control_1002", "picture_130", "static_7"}));

  EXPECT_EQ(dialog->font().pointSize(), 10);
  EXPECT_TRUE(dialog->font().italic());
  EXPECT_EQ(dialog->font().weight(), QFont::Bold);
  // Sizes are given in dialog units and turned into pixels through the base of the dialog's own
  // font, so the template's 10-point bold italic font decides each pixel size below.
  const DialogUnitBase base = DialogUnitBaseOf(dialog->font());
  EXPECT_EQ(dialog->size(), DialogUnitsToPixels(QSize(180, 120), base));
  EXPECT_EQ(UpdateButton()->geometry(), DialogUnitsToPixels(QRect(10, 90, 60, 20), base));
  EXPECT_EQ(CloseButton()->geometry(), DialogUnitsToPixels(QRect(110, 90, 60, 20), base));
  EXPECT_EQ(UpdateButton()->text(), QStringLiteral("Go"));
  EXPECT_EQ(CloseButton()->text(), QStringLiteral("Quit"));

  EXPECT_EQ(VersionLabel()->text(), QStringLiteral("v9"));
  EXPECT_TRUE(VersionLabel()->alignment() & Qt::AlignHCenter);
  EXPECT_TRUE(StatusLine()->wordWrap()) << "three lines high";
  EXPECT_EQ(StatusLine()->text(), QStringLiteral("Other 1000"));
  EXPECT_TRUE(ProgressBar()->styleSheet().isEmpty()) << "smooth, not segmented";

  const auto* picture = form->findChild<QLabel*>(QStringLiteral("picture_130"));
  // Label and bitmap are both 24x6: the label is neither stretched nor shrunk around the picture.
  EXPECT_EQ(picture->pixmap().size(), QSize(24, 6));
  EXPECT_EQ(picture->size(), QSize(24, 6));
  EXPECT_EQ(dialog->windowIcon().availableSizes(), (QList<QSize>{{20, 20}}));

  EXPECT_TRUE(dialog->windowFlags() & Qt::WindowCloseButtonHint) << "the template has a system menu";
}

TEST_F(OtherLibraryTest, DefaultButtonIsTheTemplates) {
  WriteControlFile();
  MakeDialog();
  // The template marks the update button as default; the close button must not also be.
  EXPECT_TRUE(UpdateButton()->isDefault());
  EXPECT_FALSE(CloseButton()->isDefault());
}

}  // namespace
}  // namespace qmd::test
