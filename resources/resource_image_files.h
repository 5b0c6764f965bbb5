#pragma once
// Icon groups and bitmaps of a resource source, given back as the .ico and
// .bmp files any image library reads.

#include <cstdint>
#include <vector>

#include "resources/resource_source.h"

namespace qmd {

// Icon group `number` with every image it names that the source holds, as an
// .ico file; empty when the group is missing, unreadable or has no image.
std::vector<std::uint8_t> LoadIconFile(const ResourceSource& source, std::uint16_t number);

// Bitmap `number` with the file header its resource leaves out, as a .bmp
// file; empty when missing or when its header does not read.
std::vector<std::uint8_t> LoadBitmapFile(const ResourceSource& source, std::uint16_t number);

// What the images of a resource library may take once decoded, at 4 bytes a
// pixel: far above a dialog's picture and icons, far below what a hostile
// library could make a viewer allocate.
inline constexpr std::uint64_t kDecodedImageBudget = 32ull << 20;

// The bytes the images a dialog shows take decoded at 4 bytes a pixel: the
// application icon's every image and each bitmap and icon that dialog 102's
// pictures name, each counted once however many controls name it. Read from
// the images' headers; nothing is decoded.
std::uint64_t DecodedImageBytes(const ResourceSource& source);

}  // namespace qmd
