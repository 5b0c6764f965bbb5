#pragma once
// Strings of the platform's string tables: blocks of 16 counted UTF-16
// strings, string n in block n / 16 + 1.

#include <cstdint>
#include <optional>
#include <string>

#include "resources/resource_source.h"

namespace qmd {

// String `number` as UTF-8, cut at a NUL character as the platform's string
// loading does; nothing when the source has no such string or its block does
// not read. An empty entry is an empty string.
std::optional<std::string> FindString(const ResourceSource& source, std::uint16_t number);

}  // namespace qmd
