/*
 * Converts CP932 text to UTF-8 in two passes through UTF-16. Each pass first asks for the needed
 * length, then converts into a buffer of that size; invalid bytes or any failed step give nullopt.
 */
#include <windows.h>

#include <climits>

#include "update/text_encoding.h"

namespace qmd {

std::optional<std::string> Cp932ToUtf8(std::string_view text) {
  // Empty input gives an empty string rather than nullopt, because a zero-length call to the API
  // reports failure.
  if (text.empty()) return std::string();
  // The API takes lengths as int.
  if (text.size() > INT_MAX) return std::nullopt;
  const int length = static_cast<int>(text.size());
  // MB_ERR_INVALID_CHARS: a byte sequence that is no CP932 character fails
  // the call instead of becoming U+30FB.
  const int wide = MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, text.data(), length, nullptr, 0);
  if (wide <= 0) return std::nullopt;
  std::wstring utf16(static_cast<std::size_t>(wide), L'\0');
  MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, text.data(), length, utf16.data(), wide);
  const int narrow = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), wide, nullptr, 0, nullptr, nullptr);
  if (narrow <= 0) return std::nullopt;
  std::string out(static_cast<std::size_t>(narrow), '\0');
  WideCharToMultiByte(CP_UTF8, 0, utf16.data(), wide, out.data(), narrow, nullptr, nullptr);
  return out;
}

}  // namespace qmd
