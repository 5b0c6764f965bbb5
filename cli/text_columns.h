#pragma once
// Lining up columns on a terminal, where a Japanese character takes two
// columns and three or four bytes.

#include <cstddef>
#include <string>
#include <string_view>

namespace qmd::cli {

// The columns `utf8` takes on a terminal: two for each wide (East Asian)
// character, one for any other.
std::size_t TextColumns(std::string_view utf8);

// `text` followed by blanks up to `columns` (nothing added to a longer text).
std::string PadColumns(std::string_view text, std::size_t columns);

}  // namespace qmd::cli
