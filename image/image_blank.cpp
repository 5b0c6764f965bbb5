#include <cstring>

#include "image/firmware_image.h"

namespace qmd {

bool IsImageBlank(const FirmwareImage& image) {
  const auto window =
      image.bytes().subspan(kSentWindowBegin, kSentWindowEnd - kSentWindowBegin);
  // First byte zero and every byte equal to its neighbour: one fast memcmp.
  return window[0] == 0 && std::memcmp(window.data(), window.data() + 1, window.size() - 1) == 0;
}

}  // namespace qmd
