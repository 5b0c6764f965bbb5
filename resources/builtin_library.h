#pragma once
// The bytes of the program's own resource library, compiled from
// updater_ja.rc at build time and embedded in the program.

#include <cstdint>
#include <span>

namespace qmd {

std::span<const std::uint8_t> BuiltinLibraryBytes();

}  // namespace qmd
