/*
 * Reads one string from a string-table block: block number / 16 + 1 is fetched, and its counted
 * UTF-16 strings are skipped up to index number % 16. For example, string 35 is entry 3 of block
 * 3.
 */
#include "resources/resource_strings.h"

#include "resources/little_endian.h"
#include "resources/utf16.h"

namespace qmd {

std::optional<std::string> FindString(const ResourceSource& source, std::uint16_t number) {
  const auto block = source.Find(ResourceType::String, static_cast<std::uint16_t>(number / 16 + 1));
  if (!block) return std::nullopt;
  std::uint64_t at = 0;
  for (unsigned index = 0;; ++index) {
    const auto length = ReadU16(*block, at);
    // A length or string that runs past the block gives nothing. A zero length is an empty entry
    // and moves on by 2 bytes.
    if (!length || !Fits(*block, at + 2, std::uint64_t{*length} * 2)) return std::nullopt;
    if (index == number % 16) {
      std::string text = Utf16ToUtf8(block->subspan(at + 2, std::size_t{*length} * 2));
      if (const auto nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
      return text;
    }
    at += 2 + std::uint64_t{*length} * 2;
  }
}

}  // namespace qmd
