#pragma once
// The icon and the bitmap of the active resource source as Qt images.

#include <QIcon>
#include <QPixmap>
#include <cstdint>

#include "resources/resource_source.h"

namespace qmd {

// Every image of icon group `number`; a null icon when the source
// lacks it or it does not decode.
QIcon LoadIconResource(const ResourceSource& source, std::uint16_t number);

// Bitmap `number`; a null pixmap when missing or undecodable.
QPixmap LoadBitmapResource(const ResourceSource& source, std::uint16_t number);

}  // namespace qmd
