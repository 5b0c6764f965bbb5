/*
 * Turns one update's UI callbacks into bench output. Message boxes become lines naming the port on
 * the shared display, or questions through BenchPrompt or the group's EraseQuestion. Progress
 * callbacks become a phase and block counts on this update's row, and wake holds go to
 * SharedAwake. phase_ keeps the row's current phase so it can be restored after a question has
 * shown Asking.
 */
#include "cli/bench_ui.h"

#include "cli/port_log_name.h"
#include "cli/progress_bar.h"
#include "resources/catalogue.h"
#include "update/message_boxes.h"

namespace qmd::cli {

BenchUi::BenchUi(MultiProgress& display, int row, int portNumber, BenchPrompt& prompt,
                 std::shared_ptr<EraseQuestion> eraseQuestion, const UpdaterState& state,
                 Clock& clock, std::FILE* errorStream, SharedAwake& awake)
    : display_(display),
      row_(row),
      portNumber_(portNumber),
      label_(PortLabel(portNumber)),
      prompt_(prompt),
      eraseQuestion_(std::move(eraseQuestion)),
      state_(state),
      clock_(clock),
      errorStream_(errorStream),
      awake_(awake) {}

BoxAnswer BenchUi::MessageBox(std::uint16_t number, std::string_view text, std::string_view,
                              BoxIcon icon, BoxButtons buttons) {
  // The identity error's Yes and No change nothing: said, not asked, and the
  // group's erase question goes on without this logger.
  if (number == kIdentityErrorBox) {
    display_.Message(errorStream_, label_ + ": " + std::string(text));
    return BoxAnswer::No;
  }
  // Yes/No boxes are asked; other boxes are shown only when they carry the warning icon, and they
  // always answer Ok.
  if (buttons == BoxButtons::YesNo) return Question(number, text);
  // The success box says what the summary says.
  if (icon == BoxIcon::Warning) display_.Message(errorStream_, label_ + ": " + std::string(text));
  return BoxAnswer::Ok;
}

BoxAnswer BenchUi::FrameworkMessageBox(std::string_view text, BoxButtons buttons) {
  if (buttons == BoxButtons::YesNo) return Question(0, text);
  display_.Message(errorStream_, label_ + ": " + std::string(text));
  return BoxAnswer::Ok;
}

BoxAnswer BenchUi::Question(std::uint16_t number, std::string_view text) {
  display_.SetPhase(row_, LoggerPhase::Asking);
  BoxAnswer answer = BoxAnswer::No;
  // Only the first confirm-erase box goes to the group's erase question, which answers for this
  // port. Any later one, or every box when there is no erase question, goes to the shared prompt
  // on its own.
  if (eraseQuestion_ && !askedErase_ && number == msg::kConfirmErase) {
    askedErase_ = true;
    answer = eraseQuestion_->Ask(portNumber_);
  } else {
    answer = prompt_.Ask(label_ + ": " + std::string(text));
  }
  // Puts back the phase held before asking: Checking until erasing starts, Erasing after it,
  // Writing once blocks are counted.
  display_.SetPhase(row_, phase_);
  return answer;
}

void BenchUi::StepReached(UpdateStep step, int) {
  if (step != UpdateStep::Erasing) return;
  phase_ = LoggerPhase::Erasing;
  display_.SetPhase(row_, phase_);
}

void BenchUi::DispatchPendingEvents() {
  // Nothing is shown until the block total is known. After that, each call feeds the count and
  // time to the pace and sets phase_ to Writing, so a later question restores the row to Writing.
  if (state_.blocksTotal == 0) return;
  const std::uint64_t now = clock_.NowMs();
  pace_.Observe(state_.blocksDone, now);
  phase_ = LoggerPhase::Writing;
  display_.SetBlocks(row_, state_.blocksDone, state_.blocksTotal,
                     pace_.MsLeft(state_.blocksDone, state_.blocksTotal, now));
}

void BenchUi::HoldMachineAwake(bool hold) {
  // Repeated calls with the same value do nothing, so each Take is paired with at most one Give.
  if (hold == holdingAwake_) return;
  holdingAwake_ = hold;
  if (hold) {
    awake_.Take();
  } else {
    awake_.Give();
  }
}

void BenchUi::UpdateEnded() {
  // askedErase_ means this port already answered the erase question; otherwise Leave keeps the
  // group from waiting on it.
  if (eraseQuestion_ && !askedErase_) eraseQuestion_->Leave();
}

}  // namespace qmd::cli
