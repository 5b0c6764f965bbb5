#pragma once
// Base64 as minisign writes it: the standard alphabet, padded, one line.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace qmd {

// Nothing unless `text` is whole groups of four characters of the standard
// alphabet, '=' only as the padding of the last group.
std::optional<std::vector<std::uint8_t>> DecodeBase64(std::string_view text);

}  // namespace qmd
