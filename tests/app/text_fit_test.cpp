// Every control of dialog 102 shows its whole text, with the fonts the Linux
// package depends on: the built-in Japanese dialog and the English library's,
// at the scale factor the run gives (QT_SCALE_FACTOR; CTest runs 1 and 2).
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <cstdio>
#include <string>
#include <vector>

#include "app/qt/dialog_layout.h"
#include "resources/catalogue.h"
#include "resources/resource_source.h"
#include "resources/resource_strings.h"

namespace qmd::test {
namespace {

struct ControlTexts {
  const char* control;           // object name in the layout
  std::vector<std::uint16_t> numbers;  // catalogue texts it shows
  std::vector<QString> others;   // and texts of its own
};

// What each control shows over the dialog's life: its template text, and the
// catalogue texts and numbers the program puts there.
const ControlTexts kControls[] = {
    {"control_1000", {}, {}},
    {"control_1", {}, {}},
    {"control_1003", {}, {QStringLiteral("Ver 2.00")}},
    {"control_1002",
     {msg::kPressUpdate, msg::kUpdateFailed, msg::kUpdateSucceeded, msg::kPleaseWait},
     {QStringLiteral("99999")}},
    {"static_6", {}, {}},
};

struct Fit {
  QString text;
  int needed = 0;     // width (one line) or height (wrapped) the text takes
  int available = 0;  // what the control gives it
};

// The room a text takes in `control` as laid out: a button's text between its
// margins, a one-line label's text across, a wrapping label's lines down.
Fit Measure(const QWidget& control, const QString& text) {
  const QFontMetrics metrics(control.font());
  if (const auto* button = qobject_cast<const QPushButton*>(&control)) {
    const int margin = button->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button);
    return {text, metrics.horizontalAdvance(text) + margin, button->width()};
  }
  const auto* label = qobject_cast<const QLabel*>(&control);
  const QRect room = label->contentsRect();
  if (label->wordWrap()) {
    const QRect used = metrics.boundingRect(QRect(0, 0, room.width(), 100000),
                                            Qt::TextWordWrap | label->alignment(), text);
    return {text, used.height(), room.height()};
  }
  return {text, metrics.horizontalAdvance(text), room.width()};
}

void ExpectWholeTexts(const ResourceSource& source, const char* which) {
  std::optional<DialogLayout> layout = LoadDialogLayout(source);
  ASSERT_TRUE(layout.has_value());
  layout->form->ensurePolished();
  for (const ControlTexts& entry : kControls) {
    auto* control = layout->form->findChild<QWidget*>(QString::fromLatin1(entry.control));
    ASSERT_NE(control, nullptr) << entry.control;
    control->ensurePolished();
    std::vector<QString> texts = entry.others;
    if (const auto* button = qobject_cast<QPushButton*>(control)) texts.push_back(button->text());
    if (const auto* label = qobject_cast<QLabel*>(control)) texts.push_back(label->text());
    for (const std::uint16_t number : entry.numbers) {
      texts.push_back(QString::fromStdString(FindString(source, number).value_or("")));
    }
    const QFontMetrics metrics(control->font());
    Fit widest;
    for (const QString& text : texts) {
      const Fit fit = Measure(*control, text);
      if (metrics.horizontalAdvance(text) > metrics.horizontalAdvance(widest.text)) widest = fit;
      EXPECT_LE(fit.needed, fit.available)
          << which << " " << entry.control << " cuts \"" << text.toStdString() << "\"";
    }
    const auto* label = qobject_cast<QLabel*>(control);
    std::printf("%s, scale %s, %s (%s): \"%s\" %d px across, control %d px wide", which,
                qgetenv("QT_SCALE_FACTOR").isEmpty() ? "1" : qgetenv("QT_SCALE_FACTOR").data(),
                entry.control, QFontInfo(control->font()).family().toUtf8().data(),
                widest.text.toUtf8().data(), metrics.horizontalAdvance(widest.text),
                control->width());
    if (label && label->wordWrap()) {
      std::printf("; wrapped: %d px down of %d", widest.needed, widest.available);
    }
    std::printf("\n");
  }
}

TEST(TextFit, BuiltinJapaneseDialogShowsEveryTextWhole) {
  ExpectWholeTexts(BuiltinResources(), "built-in");
}

TEST(TextFit, EnglishLibraryDialogShowsEveryTextWhole) {
  const ResourceLibrary english = LoadResourceLibrary(QMD_ENGLISH_LIBRARY);
  ASSERT_NE(english.source, nullptr) << english.problem;
  ExpectWholeTexts(*english.source, "English");
}

}  // namespace
}  // namespace qmd::test
