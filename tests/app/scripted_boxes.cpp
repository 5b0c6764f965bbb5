/*
 * Stands in for the user at each message box the dialog raises. Answer queues button texts in
 * order; Present records a box, takes the next queued step and clicks its button from a zero-delay
 * timer that fires inside the box's own exec loop. PresentWithoutWaiting only records and opens a
 * box, keeping it in waiting_ until the test calls Click.
 */
#include "scripted_boxes.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QPushButton>
#include <QTimer>

namespace qmd::test {

void ScriptedBoxes::Answer(QString buttonText, std::function<void()> whileShown) {
  script_.push_back({std::move(buttonText), std::move(whileShown)});
}

void ScriptedBoxes::Present(QMessageBox& box) {
  SeenBox seen{box.text(), box.windowTitle(), box.icon(), {}, {}, {}};
  for (QAbstractButton* button : box.buttons()) seen.buttons << button->text();

  QAbstractButton* target = nullptr;
  std::function<void()> whileShown;
  // A box with no step queued is a failure, yet it is still closed through its last button below,
  // so exec returns and the test does not hang.
  if (script_.empty()) {
    ADD_FAILURE() << "unexpected box: " << box.text().toStdString();
  } else {
    seen.answer = script_.front().buttonText;
    whileShown = std::move(script_.front().whileShown);
    script_.pop_front();
    for (QAbstractButton* button : box.buttons()) {
      if (button->text() == seen.answer) target = button;
    }
    if (!target) ADD_FAILURE() << "no button " << seen.answer.toStdString();
  }
  if (!target) target = box.buttons().isEmpty() ? nullptr : box.buttons().constLast();
  seen_.push_back(seen);

  // The timer is queued before exec and fires once the modal loop runs, so the box is still alive
  // when the lambda uses it by reference.
  QTimer::singleShot(0, &box, [&box, target, whileShown] {
    if (!box.isVisible()) ADD_FAILURE() << "the box is not shown";
    if (whileShown) whileShown();
    if (target) target->click();
  });
  box.exec();
}

}  // namespace qmd::test

namespace qmd::test {

void ScriptedBoxes::PresentWithoutWaiting(QMessageBox& box) {
  SeenBox seen{box.text(), box.windowTitle(), box.icon(), {}, {}, {}};
  for (QAbstractButton* button : box.buttons()) seen.buttons << button->text();
  if (box.defaultButton() != nullptr) seen.defaultButton = box.defaultButton()->text();
  seen_.push_back(seen);
  waiting_ = &box;
  box.open();
}

void ScriptedBoxes::Click(QMessageBox& box, const QString& buttonText) {
  for (QAbstractButton* button : box.buttons()) {
    if (button->text() == buttonText) {
      button->click();
      return;
    }
  }
  ADD_FAILURE() << "no button " << buttonText.toStdString();
}

}  // namespace qmd::test
