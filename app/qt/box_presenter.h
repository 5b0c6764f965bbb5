#pragma once
// Runs the dialog's message boxes. The default runs each box's own modal loop;
// tests put in a presenter that answers the boxes for the user.

#include <QMessageBox>

namespace qmd {

class BoxPresenter {
 public:
  virtual ~BoxPresenter() = default;
  // Shows the finished box and returns once a button was clicked (the box's
  // clickedButton() tells which).
  virtual void Present(QMessageBox& box) = 0;
  // Shows the finished box and returns at once; the box's finished() signal
  // tells when a button was clicked. Window-modal: the dialog behind it
  // takes no input, but its event loop, and with it the update, goes on.
  virtual void PresentWithoutWaiting(QMessageBox& box) { box.open(); }
};

class ModalBoxPresenter final : public BoxPresenter {
 public:
  void Present(QMessageBox& box) override { box.exec(); }
};

}  // namespace qmd
