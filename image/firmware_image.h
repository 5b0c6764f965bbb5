#pragma once
// The 1 MiB firmware image and the loaders that fill it from a firmware file.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "base/update_log.h"

namespace qmd {

inline constexpr std::size_t kImageSize = 0x100000;
// The only offsets a logger ever receives: flash blocks 1 to 60.
inline constexpr std::size_t kSentWindowBegin = 0x9000;
inline constexpr std::size_t kSentWindowEnd = 0x18000;

// One byte per firmware address 0 to 0xFFFFF; all zero when constructed.
// 1 MiB: keep it on the heap (std::make_unique).
class FirmwareImage {
 public:
  std::span<std::uint8_t, kImageSize> bytes() { return bytes_; }
  std::span<const std::uint8_t, kImageSize> bytes() const { return bytes_; }
  void Clear() { bytes_.fill(0); }

 private:
  std::array<std::uint8_t, kImageSize> bytes_{};
};

// Sb_Convert_File results.
inline constexpr int kConvertOk = 0;
inline constexpr int kConvertOpenError = -1;
inline constexpr int kConvertChecksumError = -2;
inline constexpr int kConvertAddressError = -3;
inline constexpr int kConvertHeaderError = -4;
// No S7, S8 or S9 record: a download cut at a line end passes every checksum,
// so only the missing end record tells a part of a firmware from the whole.
inline constexpr int kConvertEndRecordError = -5;

// Called with the number of lines read so far at 0, 500, 1000, ... lines: the
// text the status line shows during a conversion.
using LineCountSink = std::function<void(int lineCount)>;

// Clears the image, then converts the Motorola S-record file at `path` into it,
// up to its first end record (a file without one fails). Adds at most one line
// to `log` (on failure). `onLineCount` may be empty.
int Sb_Convert_File(const std::string& path, FirmwareImage& image, UpdateLog& log,
                    const LineCountSink& onLineCount);

// One bit per image offset, bit (offset % 64) of word (offset / 64).
using StoredOffsets = std::array<std::uint64_t, kImageSize / 64>;

// Sb_Convert_File that also sets, in `stored`, the bit of every offset a record
// stored a byte to (a zero byte too), so a caller can tell where the file's
// bytes went without reading it twice. `stored` is cleared first.
int ConvertWithStoredOffsets(const std::string& path, FirmwareImage& image, UpdateLog& log,
                             const LineCountSink& onLineCount, StoredOffsets& stored);

// Sb_Convert_File over a file's bytes already read (`path` only names it in the
// log): what was hashed is what is converted. `stored` may be null.
int ConvertBytes(std::span<const std::uint8_t> bytes, const std::string& path,
                 FirmwareImage& image, UpdateLog& log, const LineCountSink& onLineCount,
                 StoredOffsets* stored = nullptr);

// LoadBinFile over a file's bytes already read.
bool LoadBinBytes(std::span<const std::uint8_t> bytes, FirmwareImage& image);

// Clears the image, then copies up to 1 MiB of the raw file at `path` into it
// from offset 0. False when the file cannot be opened or read, or when it leaves
// the sent window all zero (a file of 36 KiB or less, say): such an image must
// never reach a logger.
bool LoadBinFile(const std::string& path, FirmwareImage& image);

// True when every byte the logger would receive (the sent window) is zero;
// the rest of the image is never sent and does not count.
bool IsImageBlank(const FirmwareImage& image);

}  // namespace qmd
