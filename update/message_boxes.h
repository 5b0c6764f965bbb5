#pragma once
// The update's message boxes: catalogue text looked up when shown, the
// control file's title as caption.

#include <cstdint>
#include <string>
#include <string_view>

#include "update/update_command.h"

namespace qmd {

// Errors: warning icon, OK.
void ShowError(UpdateSession& session, std::uint16_t number);
// Questions: information icon, Yes and No; true for Yes.
bool AskYesNo(UpdateSession& session, std::uint16_t number);
BoxAnswer ShowBox(UpdateSession& session, std::uint16_t number, std::string_view text, BoxIcon icon,
                  BoxButtons buttons);

// The one box text built at run time: the identity check's negative result.
// Its box has Yes and No, yet no answer changes anything; a front end that
// asks its questions in words tells it by its number and does not ask.
inline constexpr std::uint16_t kIdentityErrorBox = 0xFFFF;  // in no catalogue
inline std::string IdentityErrorText(int result) {
  return "QMD-318 Error(" + std::to_string(result) + ")";
}
// The identity error's box, Yes and No.
void ShowIdentityError(UpdateSession& session, int result);

}  // namespace qmd
