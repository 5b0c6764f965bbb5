#pragma once
// Finds what a terminal or an XML parser must never get raw: a C0 control
// (line feeds and tabs allowed where a message has lines), DEL, a C1 control
// (U+0080 to U+009F, CSI among them), U+FFFE or U+FFFF, or bytes that are no
// UTF-8. Written apart from the program's escaping so that it checks it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qmd::test {

// Empty when `text` holds nothing raw, else where and what the first one is.
inline std::string FirstRawControl(std::string_view text, bool linesAllowed) {
  const auto byte = [&text](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const auto where = [&text](std::size_t i, const char* what) {
    return std::string(what) + " at byte " + std::to_string(i) + " in: " + std::string(text);
  };
  for (std::size_t i = 0; i < text.size();) {
    const std::uint8_t b = byte(i);
    if (b < 0x80) {
      const bool lineBreak = b == '\n' || b == '\t' || (b == '\r' && i + 1 < text.size() && text[i + 1] == '\n');
      if ((b < 0x20 && !(linesAllowed && lineBreak)) || b == 0x7F) return where(i, "a C0 control or DEL");
      ++i;
      continue;
    }
    std::size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
    if (length == 0 || b >= 0xF8 || i + length > text.size()) return where(i, "no UTF-8");
    std::uint32_t code = b & (0x7Fu >> length);
    for (std::size_t k = 1; k < length; ++k) {
      if ((byte(i + k) & 0xC0) != 0x80) return where(i, "no UTF-8");
      code = code << 6 | (byte(i + k) & 0x3Fu);
    }
    const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      return where(i, "no UTF-8");
    }
    if (code <= 0x9F) return where(i, "a C1 control");
    if ((code & 0xFFFE) == 0xFFFE) return where(i, "a noncharacter");
    i += length;
  }
  return {};
}

// The controls a hostile text brings, each in a text that is otherwise plain.
struct HostileText {
  const char* name;
  std::string text;
};

inline const HostileText kHostileTexts[] = {
    {"clear screen", "a\x1b[2J\x1b[Hb"},
    {"window title", "a\x1b]0;owned\x07" "b"},
    {"newline", "a\nCOM9\tttyACM8\tfree"},  // no slash: a folder name may hold it
    {"carriage return", "a\rb"},
    {"DEL", "a\x7f" "b"},
    {"C1 CSI", "a\xc2\x9b" "31mb"},
    {"U+FFFF", "a\xef\xbf\xbf" "b"},
    {"broken UTF-8", "a\xff\xe3\x81" "b"},
};

}  // namespace qmd::test
