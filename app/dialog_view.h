#pragma once
// What the dialog's behaviour needs from a toolkit: the window of dialog 102
// with its controls, modal and non-waiting boxes owned by it, a timer, the dispatch of pending
// events and the end of the modal run. The Qt and the Win32 dialogs each
// implement it; the behaviour itself (dialog_behaviour.h) is written once.

#include <functional>
#include <string>
#include <string_view>

#include "update/ui_services.h"

namespace qmd {

enum class DialogEnd { Ok, Cancel };

class DialogView {
 public:
  virtual ~DialogView() = default;

  // A modal box owned by the dialog; returns when answered, or when
  // CloseOpenBoxes dismissed it (No for Yes/No, Ok for an OK box).
  virtual BoxAnswer ShowBox(std::string_view text, std::string_view caption, BoxIcon icon,
                            BoxButtons buttons) = 0;
  // A box that does not wait for its answer: the update's exchanges with the
  // logger go on while it is up. `answered` runs from a later event dispatch
  // once a button is clicked, or with No (Ok) when CloseOpenBoxes dismisses
  // it. A Yes/No box has No as its default button.
  virtual void ShowBoxWithoutWaiting(std::string_view text, std::string_view caption,
                                     BoxIcon icon, BoxButtons buttons,
                                     std::function<void(BoxAnswer)> answered) = 0;
  // Dismisses every box that ShowBox or ShowBoxWithoutWaiting has open,
  // innermost first.
  virtual void CloseOpenBoxes() = 0;
  // The caption of the framework's boxes: the executable's name.
  virtual std::string ApplicationName() const = 0;

  virtual void SetWindowCaption(std::string_view text) = 0;
  virtual void SetControlText(int control, std::string_view text) = 0;
  virtual void EnableControl(int control, bool enabled) = 0;
  virtual void SetProgressRange(int lower, int upper) = 0;
  virtual void SetProgressPos(int position) = 0;
  virtual void StartTimer(int id, int periodMs) = 0;
  virtual void StopTimer(int id) = 0;
  virtual void DispatchPendingEvents() = 0;

  // Ends the dialog's modal run; never called while the Update command runs.
  virtual void EndDialog(DialogEnd end) = 0;

  // From the erase answer until the update ends the logger is being
  // rewritten: a window system that asks its programs before the session
  // ends shows `reason` to the user then. Nothing by default.
  virtual void HoldSessionOpen(std::string_view /*reason*/) {}
  virtual void LetSessionEnd() {}
};

}  // namespace qmd
