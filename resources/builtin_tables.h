#pragma once
// The two halves of the built-in source: the catalogue texts, written by hand,
// and the binary assets, generated from resources/assets/ at build time.

#include <cstdint>
#include <span>
#include <string_view>

#include "resources/resource_table.h"

namespace qmd {

struct CatalogueText {
  std::uint16_t number;
  std::string_view text;  // UTF-8
};

std::span<const CatalogueText> BuiltinCatalogueTexts();
std::span<const ResourceEntry> BuiltinAssetEntries();

}  // namespace qmd
