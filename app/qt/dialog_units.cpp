#include "app/qt/dialog_units.h"

#include <QFontMetrics>

namespace qmd {
namespace {

// Rounded a * b / c, as the layout's original conversion does.
int MulDivRounded(int a, int b, int c) { return (a * b + c / 2) / c; }

}  // namespace

DialogUnitBase DialogUnitBaseOf(const QFont& font) {
  const QFontMetrics metrics(font);
  // The average width over the 52 Latin letters, rounded.
  const int letters =
      metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  return {(letters / 26 + 1) / 2, metrics.height()};
}

QRect DialogUnitsToPixels(const QRect& units, DialogUnitBase base) {
  return {MulDivRounded(units.x(), base.cx, 4), MulDivRounded(units.y(), base.cy, 8),
          MulDivRounded(units.width(), base.cx, 4), MulDivRounded(units.height(), base.cy, 8)};
}

QSize DialogUnitsToPixels(const QSize& units, DialogUnitBase base) {
  return {MulDivRounded(units.width(), base.cx, 4), MulDivRounded(units.height(), base.cy, 8)};
}

}  // namespace qmd
