#pragma once
// The hashes a package is checked with, computed by libgcrypt.

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace qmd {

using Sha256 = std::array<std::uint8_t, 32>;
using Blake2b512 = std::array<std::uint8_t, 64>;

Sha256 Sha256Of(std::span<const std::uint8_t> bytes);
Blake2b512 Blake2b512Of(std::span<const std::uint8_t> bytes);

// Lower-case hex, two digits a byte.
std::string HexOf(std::span<const std::uint8_t> bytes);

// Makes libgcrypt ready once per process; every function here calls it.
void InitialiseCrypto();

}  // namespace qmd
