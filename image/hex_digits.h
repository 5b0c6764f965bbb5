#pragma once
// Hexadecimal digits decoded through tables, for the S-record converter's
// inner loop: one lookup per digit pair, no branch per character.

#include <array>
#include <cstdint>
#include <string_view>

namespace qmd {

inline constexpr std::uint8_t kNotHexDigit = 0xFF;

inline constexpr std::array<std::uint8_t, 256> kHexDigitValue = [] {
  std::array<std::uint8_t, 256> table{};
  table.fill(kNotHexDigit);
  for (int i = 0; i < 10; ++i) table['0' + i] = static_cast<std::uint8_t>(i);
  for (int i = 0; i < 6; ++i) {
    table['a' + i] = static_cast<std::uint8_t>(10 + i);
    table['A' + i] = static_cast<std::uint8_t>(10 + i);
  }
  return table;
}();

// Set in a pair's value when either character is no hexadecimal digit. Values
// OR-ed together keep it, so a whole line is tested once, after its loop.
inline constexpr std::uint16_t kBadPair = 0x100;

// Indexed by the first character | the second << 8 (see PairKey). Only the
// 22 x 22 digit pairs are written over the fill, which keeps the compile-time
// evaluation within clang's step limit.
inline constexpr std::array<std::uint16_t, 65536> kHexPairValue = [] {
  std::array<std::uint16_t, 65536> table{};
  table.fill(kBadPair);
  constexpr std::string_view kDigits = "0123456789abcdefABCDEF";
  for (const char high : kDigits) {
    for (const char low : kDigits) {
      const unsigned key = static_cast<unsigned char>(high) | unsigned{static_cast<unsigned char>(low)} << 8;
      table[key] = static_cast<std::uint16_t>(kHexDigitValue[static_cast<unsigned char>(high)] << 4 |
                                              kHexDigitValue[static_cast<unsigned char>(low)]);
    }
  }
  return table;
}();

// Two adjacent characters as one table index; a single 16-bit load on
// little-endian machines, the same index everywhere.
inline unsigned PairKey(const char* pair) {
  return static_cast<unsigned char>(pair[0]) | static_cast<unsigned>(static_cast<unsigned char>(pair[1])) << 8;
}

// 0 to 255, or a value with kBadPair set.
inline unsigned HexPair(const char* pair) { return kHexPairValue[PairKey(pair)]; }

// 0 to 15, or -1 for a character that is not a hexadecimal digit.
inline int HexDigitValue(char c) {
  const std::uint8_t v = kHexDigitValue[static_cast<unsigned char>(c)];
  return v == kNotHexDigit ? -1 : v;
}

}  // namespace qmd
