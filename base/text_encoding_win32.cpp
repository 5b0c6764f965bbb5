#include <windows.h>

#include <climits>

#include "base/text_encoding.h"

namespace qmd {
namespace {

// Windows gives the single bytes 0x80, 0xA0 and 0xFD-0xFF code points of their
// own (U+0080, private use) where the code page has no character; they are
// refused here as on Linux. Lead bytes take their trail byte with them.
bool HasUnassignedSingleByte(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80 || (byte >= 0xA1 && byte <= 0xDF)) continue;
    if ((byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC)) {
      ++i;
      continue;
    }
    return true;
  }
  return false;
}

}  // namespace

std::optional<std::string> Cp932ToUtf8(std::string_view text) {
  if (text.empty()) return std::string();
  if (text.size() > INT_MAX || HasUnassignedSingleByte(text)) return std::nullopt;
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
