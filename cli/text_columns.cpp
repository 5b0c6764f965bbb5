#include "cli/text_columns.h"

#include <cstdint>

namespace qmd::cli {
namespace {

// The wide ranges of Unicode's East Asian Width: what Japanese uses (kana,
// kanji, full-width forms and punctuation) and the rest of the blocks around.
bool IsWide(std::uint32_t c) {
  return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) ||
         (c >= 0x3041 && c <= 0x33FF) || (c >= 0x3400 && c <= 0x4DBF) ||
         (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
         (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
         (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

}  // namespace

std::size_t TextColumns(std::string_view utf8) {
  std::size_t columns = 0;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    std::size_t length = 1;
    std::uint32_t c = lead;
    if (lead >= 0xF0) {
      length = 4;
      c = lead & 0x07u;
    } else if (lead >= 0xE0) {
      length = 3;
      c = lead & 0x0Fu;
    } else if (lead >= 0xC0) {
      length = 2;
      c = lead & 0x1Fu;
    }
    // A cut or stray sequence counts a column a byte, as a terminal shows it.
    if (i + length > utf8.size()) length = 1;
    for (std::size_t k = 1; k < length; ++k) {
      c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3Fu);
    }
    columns += length > 1 && IsWide(c) ? 2 : 1;
    i += length;
  }
  return columns;
}

std::string PadColumns(std::string_view text, std::size_t columns) {
  std::string padded(text);
  const std::size_t used = TextColumns(text);
  if (used < columns) padded.append(columns - used, ' ');
  return padded;
}

}  // namespace qmd::cli
