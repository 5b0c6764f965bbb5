/*
 * Strict padded base64 decoding: whole four-character groups only, with '=' allowed only as the
 * last group's padding and padded-away bits required to be zero.
 */
#include "signing/base64.h"

#include <array>

namespace qmd {
namespace {

// Maps each byte value to its 6-bit digit, or to -1 for anything outside the alphabet, including
// '='.
constexpr std::array<std::int8_t, 256> MakeTable() {
  std::array<std::int8_t, 256> table{};
  table.fill(-1);
  constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::size_t i = 0; i < kAlphabet.size(); ++i) {
    table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
  }
  return table;
}

constexpr auto kValue = MakeTable();

}  // namespace

std::optional<std::vector<std::uint8_t>> DecodeBase64(std::string_view text) {
  // An empty text decodes to an empty byte vector.
  if (text.size() % 4 != 0) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  bytes.reserve(text.size() / 4 * 3);
  for (std::size_t group = 0; group < text.size(); group += 4) {
    const bool last = group + 4 == text.size();
    std::size_t padding = 0;
    if (last) {
      if (text[group + 3] == '=') ++padding;
      // A second '=' counts only when the last character is one too. In "ab=c", the '=' is read as
      // a digit and rejected.
      if (padding == 1 && text[group + 2] == '=') ++padding;
    }
    std::uint32_t bits = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      bits <<= 6;
      // Padded positions still shift, so they contribute zero bits.
      if (i >= 4 - padding) continue;
      const std::int8_t value = kValue[static_cast<unsigned char>(text[group + i])];
      if (value < 0) return std::nullopt;
      bits |= static_cast<std::uint32_t>(value);
    }
    // Bits the padding drops must be zero, so each byte string has one spelling.
    if ((padding == 1 && (bits & 0xFF) != 0) || (padding == 2 && (bits & 0xFFFF) != 0)) {
      return std::nullopt;
    }
    // For example, "TWE=" gives bits whose top two bytes are 'M' and 'a'; its low byte is zero, so
    // it passes the check.
    bytes.push_back(static_cast<std::uint8_t>(bits >> 16));
    if (padding < 2) bytes.push_back(static_cast<std::uint8_t>(bits >> 8));
    if (padding < 1) bytes.push_back(static_cast<std::uint8_t>(bits));
  }
  return bytes;
}

}  // namespace qmd
