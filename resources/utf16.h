#pragma once
// UTF-16LE text as resources store it, turned into UTF-8.

#include <cstdint>
#include <span>
#include <string>

namespace qmd {

// `units` code units of little-endian UTF-16 from `bytes` (the caller has
// checked they fit). A surrogate without its partner becomes U+FFFD.
std::string Utf16ToUtf8(std::span<const std::uint8_t> bytes);

}  // namespace qmd
