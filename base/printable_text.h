#pragma once
// Text that comes from outside the program (a device's serial number, a
// folder's name, a control file's texts, a trace's header, a file name) made
// safe to print: nothing in it can move the cursor, change the terminal's
// colours or title, start a line of its own or reach the terminal as bytes
// it cannot decode.
//
// Escaped as printable ASCII: C0 controls and DEL as \xNN, C1 controls
// (U+0080 to U+009F, CSI U+009B among them) and the noncharacters (U+FDD0 to
// U+FDEF, U+FFFE and U+FFFF of every plane) as \uNNNN or \UNNNNNNNN, and each
// byte that is no part of valid UTF-8 as \xNN. Everything else is kept as it
// is, the backslash too (a Windows path stays readable), so escaping twice
// gives what escaping once gave.

#include <string>
#include <string_view>

namespace qmd {

// One field on one line: a newline and a tab are escaped too.
std::string PrintableText(std::string_view text);

// A message of several lines: keeps line feeds and tabs, and a carriage
// return right before a line feed.
std::string PrintableLines(std::string_view text);

}  // namespace qmd
