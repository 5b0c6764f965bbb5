/*
 * Counts the nonzero bytes inside and outside the sent window and takes zlib's CRC-32 of the
 * window; the outside count is the whole image's count minus the inside count.
 */
#include "image/sent_window.h"

#include <zlib.h>

#include <algorithm>

namespace qmd {

WindowFigures SentWindowFigures(const FirmwareImage& image) {
  const auto bytes = image.bytes();
  const auto window = bytes.subspan(kSentWindowBegin, kSentWindowEnd - kSentWindowBegin);
  WindowFigures figures;
  const auto nonZero = [](std::uint8_t b) { return b != 0; };
  figures.nonZeroInside = static_cast<std::size_t>(std::count_if(window.begin(), window.end(), nonZero));
  figures.nonZeroOutside =
      static_cast<std::size_t>(std::count_if(bytes.begin(), bytes.end(), nonZero)) -
      figures.nonZeroInside;
  figures.crc32 = static_cast<std::uint32_t>(
      ::crc32(::crc32(0L, Z_NULL, 0), window.data(), static_cast<uInt>(window.size())));
  return figures;
}

}  // namespace qmd
