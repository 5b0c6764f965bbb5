#pragma once
// S-record lines for the image tests.

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace qmd::test {

inline std::string HexByte(unsigned value) {
  char text[3];
  std::snprintf(text, sizeof text, "%02X", value & 0xFF);
  return text;
}

// Appends the checksum pair to "S" + type + pairs.
inline std::string Sealed(std::string_view body) {
  unsigned sum = 0;
  for (std::size_t i = 2; i + 1 < body.size(); i += 2) {
    sum += static_cast<unsigned>(std::stoul(std::string(body.substr(i, 2)), nullptr, 16));
  }
  return std::string(body) + HexByte(0xFF - (sum & 0xFF));
}

// A well-formed record: the count covers address, data and checksum.
inline std::string Record(int type, std::uint32_t address, const std::vector<std::uint8_t>& data) {
  const int addressBytes = type == 2 || type == 8 ? 3 : type == 3 || type == 7 ? 4 : 2;
  // Appended piece by piece: g++ 12 gives a false -Wrestrict for "S" + std::string.
  std::string body = "S";
  body += std::to_string(type);
  body += HexByte(static_cast<unsigned>(addressBytes + data.size() + 1));
  for (int i = addressBytes - 1; i >= 0; --i) body += HexByte(address >> (8 * i));
  for (std::uint8_t byte : data) body += HexByte(byte);
  return Sealed(body);
}

inline std::string Lines(const std::vector<std::string>& lines, std::string_view end = "\n") {
  std::string text;
  for (const std::string& line : lines) (text += line) += end;
  return text;
}

}  // namespace qmd::test
