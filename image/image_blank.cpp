#include <cstring>

#include "image/firmware_image.h"

namespace qmd {

bool IsImageBlank(const FirmwareImage& image) {
  const auto bytes = image.bytes();
  // First byte zero and every byte equal to its neighbour: one fast memcmp.
  return bytes[0] == 0 && std::memcmp(bytes.data(), bytes.data() + 1, bytes.size() - 1) == 0;
}

}  // namespace qmd
