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

}  // namespace qmd
