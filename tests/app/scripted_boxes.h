#pragma once
// Answers the dialog's message boxes for the user: each box runs its real
// modal loop and is clicked from inside it.

#include <QMessageBox>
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
};

class ScriptedBoxes final : public BoxPresenter {
 public:
  // The button to click on the next box, by its text; `whileShown` runs
  // before the click, with the box up.
  void Answer(QString buttonText, std::function<void()> whileShown = {});
  void Present(QMessageBox& box) override;

  const std::vector<SeenBox>& seen() const { return seen_; }
  std::size_t unanswered() const { return script_.size(); }

 private:
  struct Step {
    QString buttonText;
    std::function<void()> whileShown;
  };
  std::deque<Step> script_;
  std::vector<SeenBox> seen_;
};

}  // namespace qmd::test
