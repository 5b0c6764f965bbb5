#pragma once
// Figures of the part of the image an update sends: blocks 1 to 60.

#include <cstddef>
#include <cstdint>

#include "image/firmware_image.h"

namespace qmd {

struct WindowFigures {
  std::size_t nonZeroInside = 0;
  std::size_t nonZeroOutside = 0;  // loaded, but never sent
  std::uint32_t crc32 = 0;         // of the whole window, zlib's CRC-32
};

WindowFigures SentWindowFigures(const FirmwareImage& image);

}  // namespace qmd
