#pragma once
// Hexadecimal digits decoded through one table, for the S-record converter's
// inner loop.

#include <array>
#include <cstdint>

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

// 0 to 15, or -1 for a character that is not a hexadecimal digit.
inline int HexDigitValue(char c) {
  const std::uint8_t v = kHexDigitValue[static_cast<unsigned char>(c)];
  return v == kNotHexDigit ? -1 : v;
}

// 0 to 255, or -1 when either character is not a hexadecimal digit.
inline int HexPairValue(char high, char low) {
  const unsigned h = kHexDigitValue[static_cast<unsigned char>(high)];
  const unsigned l = kHexDigitValue[static_cast<unsigned char>(low)];
  return (h | l) > 0xF ? -1 : static_cast<int>(h << 4 | l);
}

}  // namespace qmd
