/*
 * Escapes text for printing by decoding it one UTF-8 sequence at a time: DecodeAt finds each code
 * point and its length, and Escaped either keeps those bytes or writes an escape; the two public
 * functions differ only in whether line breaks survive.
 */
#include "base/printable_text.h"

#include <cstdint>
#include <cstdio>

namespace qmd {
namespace {

void AppendEscape(std::string& out, const char* format, std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, format, static_cast<unsigned>(value));
  out += text;
}

// The code point of the UTF-8 sequence at text[i] and its length; a length of
// 0 when the byte there starts no valid sequence (overlong forms, surrogates
// and values above U+10FFFF are no valid sequence).
std::size_t DecodeAt(std::string_view text, std::size_t i, std::uint32_t& codePoint) {
  const auto lead = static_cast<std::uint8_t>(text[i]);
  std::size_t length = 0;
  std::uint8_t low = 0x80;
  std::uint8_t high = 0xBF;
  if (lead < 0x80) {
    codePoint = lead;
    return 1;
  }
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    codePoint = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    codePoint = lead & 0x0Fu;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    codePoint = lead & 0x07u;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // A sequence cut off by the text's end fails here: a lone trailing 0xE2 needs 3 bytes, so it is
  // escaped as a single byte.
  if (text.size() - i < length) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    const auto byte = static_cast<std::uint8_t>(text[i + k]);
    // Only the second byte's range depends on the lead: E0 80 80 would be an overlong form,
    // refused because 0x80 is below 0xA0.
    if (k == 1 ? (byte < low || byte > high) : (byte & 0xC0) != 0x80) return 0;
    codePoint = codePoint << 6 | (byte & 0x3Fu);
  }
  return length;
}

bool IsNoncharacter(std::uint32_t codePoint) {
  // The mask catches U+FFFE and U+FFFF of every plane: 0x1FFFF & 0xFFFE is 0xFFFE.
  return (codePoint >= 0xFDD0 && codePoint <= 0xFDEF) || (codePoint & 0xFFFE) == 0xFFFE;
}

std::string Escaped(std::string_view text, bool keepLines) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    std::uint32_t codePoint = 0;
    const std::size_t length = DecodeAt(text, i, codePoint);
    if (length == 0) {
      AppendEscape(out, "\\x%02x", static_cast<std::uint8_t>(text[i]));
      ++i;
      continue;
    }
    const bool lineBreak =
        codePoint == '\n' || codePoint == '\t' ||
        (codePoint == '\r' && i + 1 < text.size() && text[i + 1] == '\n');
    if ((codePoint < 0x20 && !(keepLines && lineBreak)) || codePoint == 0x7F) {
      AppendEscape(out, "\\x%02x", codePoint);
    } else if ((codePoint >= 0x80 && codePoint <= 0x9F) || IsNoncharacter(codePoint)) {
      AppendEscape(out, codePoint > 0xFFFF ? "\\U%08x" : "\\u%04x", codePoint);
    } else {
      out.append(text.substr(i, length));
    }
    i += length;
  }
  return out;
}

}  // namespace

std::string PrintableText(std::string_view text) { return Escaped(text, false); }

std::string PrintableLines(std::string_view text) { return Escaped(text, true); }

}  // namespace qmd
