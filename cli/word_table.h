#pragma once
// How a language's words are written down: a list of (word, text) pairs,
// checked while compiling to name every word once, so a language cannot
// lack a word or hold one twice.

#include <array>
#include <cstddef>
#include <string_view>

#include "cli/words.h"

namespace qmd::cli {

inline constexpr std::size_t kWordCount = static_cast<std::size_t>(Word::Count);

using WordTable = std::array<std::string_view, kWordCount>;

struct WordEntry {
  Word word;
  std::string_view text;
};

namespace word_table_detail {
// Not constexpr: reaching it while compiling a table fails the build.
inline void WordMissingOrTwice() {}
}  // namespace word_table_detail

consteval WordTable MakeWordTable(const std::array<WordEntry, kWordCount>& entries) {
  WordTable table{};
  for (const WordEntry& entry : entries) {
    std::string_view& slot = table[static_cast<std::size_t>(entry.word)];
    if (!slot.empty() || entry.text.empty()) word_table_detail::WordMissingOrTwice();
    slot = entry.text;
  }
  return table;
}

// Which of %1 to %9 a text uses, one bit each.
constexpr unsigned PlaceholderMask(std::string_view text) {
  unsigned mask = 0;
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] == '%' && text[i + 1] >= '1' && text[i + 1] <= '9') {
      mask |= 1u << (text[i + 1] - '1');
    }
  }
  return mask;
}

// Two languages fill in the same arguments for every word.
constexpr bool SamePlaceholders(const WordTable& a, const WordTable& b) {
  for (std::size_t i = 0; i < kWordCount; ++i) {
    if (PlaceholderMask(a[i]) != PlaceholderMask(b[i])) return false;
  }
  return true;
}

}  // namespace qmd::cli
