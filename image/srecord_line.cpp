#include "image/srecord_line.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

#include "image/hex_digits.h"

namespace qmd {
namespace {

constexpr std::int64_t kLastImageOffset = static_cast<std::int64_t>(kImageSize) - 1;

void MarkStored(StoredOffsets& stored, std::size_t first, std::size_t count) {
  const std::size_t end = first + count;
  for (std::size_t at = first; at < end;) {
    const std::size_t bit = at % 64;
    const std::size_t bits = std::min<std::size_t>(64 - bit, end - at);
    const std::uint64_t ones = bits == 64 ? ~std::uint64_t{0} : ((std::uint64_t{1} << bits) - 1);
    stored[at / 64] |= ones << bit;
    at += bits;
  }
}

}  // namespace

RecordOutcome ApplyRecordLine(std::string_view line, std::span<std::uint8_t, kImageSize> image,
                              StoredOffsets* stored) {
  if (line.empty() || line[0] != 'S') return RecordOutcome::kContinue;
  const char* const text = line.data();
  const std::size_t length = line.size();

  // Sums the pairs from position 2 as long as they start below length - 2; the
  // pair where that stops is the checksum. A line of odd length has no last
  // pair: one character lost or added, whatever the sum says. A character
  // that is no digit sets kBadPair in `flags`, tested once after the loop.
  unsigned sum = 0;
  unsigned flags = 0;
  std::size_t pos = 2;
  for (; pos + 4 < length; pos += 4) {
    const unsigned first = HexPair(text + pos);
    const unsigned second = HexPair(text + pos + 2);
    sum += first + second;
    flags |= first | second;
  }
  if (pos + 2 < length) {
    const unsigned value = HexPair(text + pos);
    sum += value;
    flags |= value;
    pos += 2;
  }
  unsigned checksum = kBadPair;
  if (pos + 2 == length) checksum = HexPair(text + pos);
  if (((flags | checksum) & kBadPair) != 0 || checksum != 0xFF - (sum & 0xFF)) {
    return RecordOutcome::kChecksumError;
  }
  const std::size_t checksumPos = pos;

  // A line that passed the test has at least four characters.
  const int type = HexDigitValue(text[1]);
  if (type < 0 || type > 9) return RecordOutcome::kHeaderError;
  if (type >= 7) return RecordOutcome::kEnd;
  if (type == 0 || type > 3) return RecordOutcome::kContinue;

  const std::size_t addressBytes = static_cast<std::size_t>(type) + 1;
  const std::size_t firstData = 4 + 2 * addressBytes;
  // The count must name exactly the pairs after it: a larger one would make up
  // bytes the file never held, a smaller one would drop bytes the checksum
  // vouched for. Either way the image would not be the file's firmware.
  const std::size_t count = HexPair(text + 2);
  if (checksumPos != 2 + 2 * count) return RecordOutcome::kChecksumError;
  if (count <= addressBytes) return RecordOutcome::kChecksumError;  // no room for the address
  const std::size_t dataBytes = count - addressBytes - 1;
  const auto n = static_cast<std::int64_t>(dataBytes);

  std::uint32_t address = 0;
  for (std::size_t i = 0; i < addressBytes; ++i) address = address << 8 | HexPair(text + 4 + 2 * i);
  if (static_cast<std::int64_t>(address) + n - 1 > kLastImageOffset) {
    return RecordOutcome::kAddressError;
  }
  // Decoded a second time rather than kept from the sum: bytes stored one by
  // one and read back as words would stall on store forwarding. Eight bytes
  // go out in one store: fewer stores waiting on a cache line of the image.
  std::uint8_t* const out = image.data() + address;
  const char* const data = text + firstData;
  std::size_t j = 0;
  if constexpr (std::endian::native == std::endian::little) {
    for (; j + 8 <= dataBytes; j += 8) {
      const char* const at = data + 2 * j;
      const auto byte = [at](int k) { return std::uint64_t{HexPair(at + 2 * k)} << (8 * k); };
      const std::uint64_t word =
          byte(0) | byte(1) | byte(2) | byte(3) | byte(4) | byte(5) | byte(6) | byte(7);
      std::memcpy(out + j, &word, sizeof word);
    }
  }
  for (; j < dataBytes; ++j) out[j] = static_cast<std::uint8_t>(HexPair(data + 2 * j));
  if (stored != nullptr) MarkStored(*stored, address, dataBytes);
  return RecordOutcome::kContinue;
}

}  // namespace qmd
