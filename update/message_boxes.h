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
BoxAnswer ShowBox(UpdateSession& session, std::string_view text, BoxIcon icon,
                  BoxButtons buttons);

// The one box text built at run time: the identity check's negative result.
// Its box has Yes and No, yet no answer changes anything; a front end that
// asks its questions in words can tell it by this text and not ask.
inline constexpr std::string_view kIdentityErrorStart = "QMD-318 Error(";
inline std::string IdentityErrorText(int result) {
  return std::string(kIdentityErrorStart) + std::to_string(result) + ")";
}
inline bool IsIdentityErrorText(std::string_view text) { return text.starts_with(kIdentityErrorStart); }

}  // namespace qmd
