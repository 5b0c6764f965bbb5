#pragma once
// Dialog units: x and widths in quarters of the font's average character
// width, y and heights in eighths of its height.

#include <QFont>
#include <QRect>
#include <QSize>

namespace qmd {

struct DialogUnitBase {
  int cx = 0;  // average character width, pixels
  int cy = 0;  // character height, pixels
};

DialogUnitBase DialogUnitBaseOf(const QFont& font);

QRect DialogUnitsToPixels(const QRect& units, DialogUnitBase base);
QSize DialogUnitsToPixels(const QSize& units, DialogUnitBase base);

}  // namespace qmd
