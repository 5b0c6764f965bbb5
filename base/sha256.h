#pragma once
// SHA-256 (FIPS 180-4), for the history's hash chain: small, and the same on
// every platform without a crypto library to ship.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace qmd {

using Sha256Digest = std::array<std::uint8_t, 32>;

Sha256Digest Sha256(std::span<const std::uint8_t> data);
// The digest of `text`'s bytes as 64 lower-case hex digits.
std::string Sha256Hex(std::string_view text);

}  // namespace qmd
