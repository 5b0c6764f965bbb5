#pragma once
// Writing a whole file so that a reader sees either the old file or the whole
// new one, never half of one.

#include <cstdint>
#include <span>
#include <string>

namespace qmd::cli {

// Writes `bytes` to a temporary file beside `path` and renames it over `path`.
// On failure `error` says why and nothing is left behind.
bool WriteReplacing(const std::string& path, std::span<const std::uint8_t> bytes, std::string& error);

}  // namespace qmd::cli
