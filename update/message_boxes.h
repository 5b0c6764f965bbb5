#pragma once
// The update's message boxes: catalogue text looked up when shown, the
// control file's title as caption.

#include <cstdint>
#include <string_view>

#include "update/update_command.h"

namespace qmd {

// Errors: warning icon, OK.
void ShowError(UpdateSession& session, std::uint16_t number);
// Questions: information icon, Yes and No; true for Yes.
bool AskYesNo(UpdateSession& session, std::uint16_t number);
BoxAnswer ShowBox(UpdateSession& session, std::string_view text, BoxIcon icon,
                  BoxButtons buttons);

}  // namespace qmd
