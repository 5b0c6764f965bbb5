/*
 * Shows the update's boxes with the control file's title as caption, and records in the session's
 * state the first error shown and a question that was stopped or declined.
 */
#include "update/message_boxes.h"

#include "resources/catalogue.h"

namespace qmd {

BoxAnswer ShowBox(UpdateSession& session, std::uint16_t number, std::string_view text, BoxIcon icon,
                  BoxButtons buttons) {
  return session.ui.MessageBox(number, text, session.settings.title, icon, buttons);
}

void ShowError(UpdateSession& session, std::uint16_t number) {
  // Only the first error's number is kept, but every error is still shown.
  if (session.state.failureBox == 0) session.state.failureBox = number;
  ShowBox(session, number, LoadText(number), BoxIcon::Warning, BoxButtons::Ok);
}

void ShowIdentityError(UpdateSession& session, int result) {
  ShowBox(session, kIdentityErrorBox, IdentityErrorText(result), BoxIcon::Information,
          BoxButtons::YesNo);
}

bool AskYesNo(UpdateSession& session, std::uint16_t number) {
  const BoxAnswer answer =
      ShowBox(session, number, LoadText(number), BoxIcon::Information, BoxButtons::YesNo);
  // A stop and a No both return false but are recorded in different fields.
  if (answer == BoxAnswer::Stopped) {
    session.state.failure.stoppedAtQuestion = number;
  } else if (answer != BoxAnswer::Yes) {
    session.state.failure.declinedQuestion = number;
  }
  return answer == BoxAnswer::Yes;
}

}  // namespace qmd
