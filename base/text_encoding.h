#pragma once
// Text of control files written on Japanese Windows (code page 932, a
// Shift-JIS variant) made UTF-8, the encoding everything else here uses.

#include <optional>
#include <string>
#include <string_view>

namespace qmd {

// Strict UTF-8: no overlong forms, surrogates or code points above U+10FFFF.
bool IsValidUtf8(std::string_view text);

// `text` read as code page 932 and converted; nothing when it is not valid there.
std::optional<std::string> Cp932ToUtf8(std::string_view text);

}  // namespace qmd
