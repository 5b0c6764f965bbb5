/*
 * Turns one update's UI calls into gang events: boxes become observer reports or questions, the
 * erase confirmation goes through the group's EraseQuestion, block progress feeds a BlockPace
 * estimate, and the awake hold is taken or given only on a change.
 */
#include "gang/logger_ui.h"

#include "resources/catalogue.h"
#include "update/message_boxes.h"

namespace qmd::gang {

LoggerUi::LoggerUi(GangObserver& observer, int row, int portNumber, GangQuestions& questions,
                   std::shared_ptr<EraseQuestion> eraseQuestion, const UpdaterState& state,
                   Clock& clock, SharedAwake& awake, std::atomic<bool>& stoppedAtQuestion)
    : observer_(observer),
      row_(row),
      portNumber_(portNumber),
      questions_(questions),
      eraseQuestion_(std::move(eraseQuestion)),
      state_(state),
      clock_(clock),
      awake_(awake),
      stoppedAtQuestion_(stoppedAtQuestion) {}

BoxAnswer LoggerUi::MessageBox(std::uint16_t number, std::string_view text, std::string_view,
                               BoxIcon icon, BoxButtons buttons) {
  // The identity error's Yes and No change nothing: said, not asked, and the
  // group's erase question goes on without this logger.
  if (number == kIdentityErrorBox) {
    observer_.BoxShown(row_, portNumber_, text);
    return BoxAnswer::No;
  }
  // Every Yes/No box becomes a question to the person at the bench.
  if (buttons == BoxButtons::YesNo) return Question(number, text);
  // The success box says what the summary says.
  if (icon == BoxIcon::Warning) observer_.BoxShown(row_, portNumber_, text);
  return BoxAnswer::Ok;
}

BoxAnswer LoggerUi::FrameworkMessageBox(std::string_view text, BoxButtons buttons) {
  if (buttons == BoxButtons::YesNo) return Question(0, text);
  observer_.BoxShown(row_, portNumber_, text);
  return BoxAnswer::Ok;
}

// Shows Asking while waiting, then restores the phase held before; an empty answer marks the run
// as stopped at a question and returns Stopped.
BoxAnswer LoggerUi::Question(std::uint16_t number, std::string_view text) {
  observer_.PhaseChanged(row_, LoggerPhase::Asking);
  std::optional<BoxAnswer> answer;
  // Only this logger's first erase confirmation goes to the group; any later one is asked for this
  // logger alone.
  if (eraseQuestion_ && !askedErase_ && number == msg::kConfirmErase) {
    askedErase_ = true;
    answer = eraseQuestion_->Ask(portNumber_, number, text);
  } else {
    answer = questions_.Ask({{portNumber_}, number, std::string(text)});
  }
  if (!answer) stoppedAtQuestion_ = true;
  observer_.PhaseChanged(row_, phase_);
  return answer.value_or(BoxAnswer::Stopped);
}

void LoggerUi::StepReached(UpdateStep step, int) {
  if (step != UpdateStep::Erasing) return;
  phase_ = LoggerPhase::Erasing;
  observer_.PhaseChanged(row_, phase_);
}

void LoggerUi::DispatchPendingEvents() {
  // blocksTotal 0: writing has not begun, so nothing is reported.
  if (state_.blocksTotal == 0) return;
  const std::uint64_t now = clock_.NowMs();
  pace_.Observe(state_.blocksDone, now);
  // Kept so that a question during writing returns the row to Writing.
  phase_ = LoggerPhase::Writing;
  observer_.BlocksWritten(row_, state_.blocksDone, state_.blocksTotal,
                          pace_.MsLeft(state_.blocksDone, state_.blocksTotal, now));
}

void LoggerUi::HoldMachineAwake(bool hold) {
  // Repeated calls with the same value do nothing, so each Take is matched by at most one Give.
  if (hold == holdingAwake_) return;
  holdingAwake_ = hold;
  if (hold) {
    awake_.Take();
  } else {
    awake_.Give();
  }
}

void LoggerUi::UpdateEnded() {
  // A logger that ends without asking is counted out, so the rest of the group is not left waiting
  // for it.
  if (eraseQuestion_ && !askedErase_) eraseQuestion_->Leave();
}

}  // namespace qmd::gang
