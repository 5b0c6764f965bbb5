#include "image/srecord_line.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "image/hex_digits.h"

namespace qmd {
namespace {

constexpr std::int64_t kLastImageOffset = static_cast<std::int64_t>(kImageSize) - 1;

// The pairs a record can use: count, 4 address bytes, 255 data bytes.
constexpr std::size_t kDecodedPairs = 1 + 4 + 255;

// Sums the pairs from position 2 as long as they start below length - 2; the
// pair (or, on an odd length, the single character) where that stops is the
// checksum. Returns that position, or 0 when the test fails. The first pairs
// are kept decoded in `pairs` so that no pair is decoded twice.
std::size_t CheckSumPosition(std::string_view line, std::array<std::uint8_t, kDecodedPairs>& pairs) {
  const std::size_t length = line.size();
  unsigned sum = 0;
  std::size_t pos = 2;
  for (std::size_t index = 0; pos + 2 < length; pos += 2, ++index) {
    const int value = HexPairValue(line[pos], line[pos + 1]);
    if (value < 0) return 0;
    sum += static_cast<unsigned>(value);
    if (index < pairs.size()) pairs[index] = static_cast<std::uint8_t>(value);
  }
  int checksum = -1;
  if (pos + 2 == length) {
    checksum = HexPairValue(line[pos], line[pos + 1]);
  } else if (pos + 1 == length) {
    checksum = HexDigitValue(line[pos]);
  }
  if (checksum < 0 || static_cast<unsigned>(checksum) != 0xFF - (sum & 0xFF)) return 0;
  return pos;
}

}  // namespace

RecordOutcome ApplyRecordLine(std::string_view line, std::span<std::uint8_t, kImageSize> image) {
  if (line.empty() || line[0] != 'S') return RecordOutcome::kContinue;
  std::array<std::uint8_t, kDecodedPairs> pairs;
  const std::size_t checksumPos = CheckSumPosition(line, pairs);
  if (checksumPos == 0) return RecordOutcome::kChecksumError;

  // A line that passed the test has at least three characters.
  const int type = HexDigitValue(line[1]);
  if (type < 0 || type > 9) return RecordOutcome::kHeaderError;
  if (type >= 7) return RecordOutcome::kEnd;
  if (type == 0 || type > 3) return RecordOutcome::kContinue;

  const std::size_t addressBytes = static_cast<std::size_t>(type) + 1;
  const std::size_t firstData = 4 + 2 * addressBytes;
  // Count, address and data must lie in the summed pairs: a count that claims
  // more would make up bytes the file never held.
  if (firstData > checksumPos) return RecordOutcome::kChecksumError;
  const int count = pairs[0];
  const std::int64_t n = count - (static_cast<std::int64_t>(type) + 2);
  const std::size_t dataChars = n > 0 ? 2 * static_cast<std::size_t>(n) : 0;
  if (firstData + dataChars > checksumPos) return RecordOutcome::kChecksumError;

  std::uint32_t address = 0;
  for (std::size_t i = 1; i <= addressBytes; ++i) address = address << 8 | pairs[i];
  if (static_cast<std::int64_t>(address) + n - 1 > kLastImageOffset) {
    return RecordOutcome::kAddressError;
  }
  if (n > 0) {
    const auto data = std::span(pairs).subspan(1 + addressBytes, static_cast<std::size_t>(n));
    std::copy(data.begin(), data.end(), image.begin() + address);
  }
  return RecordOutcome::kContinue;
}

}  // namespace qmd
