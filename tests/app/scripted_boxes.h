#pragma once
// Answers the dialog's message boxes for the user: each box runs its real
// modal loop and is clicked from inside it.

#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <vector>

#include "app/qt/box_presenter.h"

namespace qmd::test {

struct SeenBox {
  QString text;
  QString caption;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QStringList buttons;  // texts, in the box's order
  QString answer;
  QString defaultButton;  // of a box shown without waiting
};

class ScriptedBoxes final : public BoxPresenter {
 public:
  // The button to click on the next box, by its text; `whileShown` runs
  // before the click, with the box up.
  void Answer(QString buttonText, std::function<void()> whileShown = {});
  void Present(QMessageBox& box) override;
  // Recorded and shown; left up for the test to answer (Click).
  void PresentWithoutWaiting(QMessageBox& box) override;
  // The last box shown without waiting, while it is still up.
  QMessageBox* Waiting() const { return waiting_; }
  // Clicks the button of `box` with this text, as the user would.
  static void Click(QMessageBox& box, const QString& buttonText);

  const std::vector<SeenBox>& seen() const { return seen_; }
  std::size_t unanswered() const { return script_.size(); }

 private:
  struct Step {
    QString buttonText;
    std::function<void()> whileShown;
  };
  std::deque<Step> script_;
  std::vector<SeenBox> seen_;
  QPointer<QMessageBox> waiting_;
};

}  // namespace qmd::test
