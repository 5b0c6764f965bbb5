/*
 * Converts little-endian UTF-16 to UTF-8, pairing a high surrogate with the low one that follows
 * it and replacing any lone surrogate with U+FFFD.
 */
#include "resources/utf16.h"

namespace qmd {
namespace {

// Uses 1 to 4 bytes, chosen by the code point's range.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | c >> 6);
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | c >> 12);
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | c >> 18);
    out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

std::string Utf16ToUtf8(std::span<const std::uint8_t> bytes) {
  std::string out;
  // A rough reserve: each 2-byte unit yields at most 3 UTF-8 bytes.
  out.reserve(bytes.size() * 3 / 2);
  // A trailing odd byte is ignored.
  const std::size_t count = bytes.size() / 2;
  for (std::size_t i = 0; i < count; ++i) {
    const char32_t unit = bytes[2 * i] | bytes[2 * i + 1] << 8;
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < count) {
      const char32_t low = bytes[2 * i + 2] | bytes[2 * i + 3] << 8;
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // For example, D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        ++i;
        continue;
      }
    }
    // Reached by a low surrogate, or by a high surrogate with no valid partner or at the end.
    AppendUtf8(out, unit >= 0xD800 && unit <= 0xDFFF ? char32_t{0xFFFD} : unit);
  }
  return out;
}

}  // namespace qmd
