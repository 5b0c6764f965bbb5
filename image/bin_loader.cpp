#include <algorithm>
#include <cstdio>

#include "base/input_file.h"
#include "image/firmware_image.h"

namespace qmd {
namespace {

// Zeros in every sent block would erase the logger and write nothing of worth.
bool WorthSending(const FirmwareImage& image) {
  return !IsImageBlank(image);
}

}  // namespace

bool LoadBinFile(const std::string& path, FirmwareImage& image) {
  // Cleared first so that a short file never leaves an earlier firmware's tail.
  image.Clear();
  const InputFile file = OpenInputFile(path);
  if (!file) return false;
  const auto bytes = image.bytes();
  // A short read is a short file, unless the stream says it failed.
  if (std::fread(bytes.data(), 1, bytes.size(), file.get()) < bytes.size() &&
      std::ferror(file.get()) != 0) {
    return false;
  }
  return WorthSending(image);
}

bool LoadBinBytes(std::span<const std::uint8_t> bytes, FirmwareImage& image) {
  image.Clear();
  const auto target = image.bytes();
  std::copy_n(bytes.begin(), std::min(bytes.size(), target.size()), target.begin());
  return WorthSending(image);
}

}  // namespace qmd
