#pragma once
// The dialog's icon and picture made from a resource source's bytes: no
// module handle is involved, since the source may be a library read as data.

#include <cstdint>

#include "app/win32/gdi_handles.h"
#include "resources/resource_source.h"

namespace qmd {

// The image of icon group `group` that suits `width` x `height` best (the
// system's own choice), scaled to that size; null when the source lacks the
// group or its image.
UniqueIcon CreateIconFromSource(const ResourceSource& source, std::uint16_t group, int width,
                                int height);

// Bitmap `number` as a device-independent section; null when the source
// lacks it or its header does not read.
UniqueBitmap CreateBitmapFromSource(const ResourceSource& source, std::uint16_t number);

}  // namespace qmd
