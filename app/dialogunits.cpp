/*
 * Converts dialog units to pixels. Each coordinate is multiplied by the base unit and divided by 4
 * or 8, and halves are rounded away from zero.
 */
#include "app/dialogunits.h"

namespace dialogunits {
namespace {

// The product is taken in 64 bits so large values cannot overflow. For example, -3 horizontal
// units gives -18/4 = -4.5, which becomes -((18 + 2) / 4) = -5.
int scaleRounded(int value, int numerator, int denominator) {
  const long long product = static_cast<long long>(value) * numerator;
  const long long half = denominator / 2;
  return static_cast<int>(product >= 0 ? (product + half) / denominator
                                       : -((-product + half) / denominator));
}

}  // namespace

int toPixelsX(int units) { return scaleRounded(units, kBaseUnitX, 4); }
int toPixelsY(int units) { return scaleRounded(units, kBaseUnitY, 8); }

QRect toPixels(int left, int top, int width, int height) {
  const int x0 = toPixelsX(left);
  const int y0 = toPixelsY(top);
  // Top 33 and height 20 give edges 54 and 86, so the height is 32 pixels; converting 20 alone
  // would give 33.
  return QRect(x0, y0, toPixelsX(left + width) - x0, toPixelsY(top + height) - y0);
}

QSize sizeToPixels(int width, int height) { return QSize(toPixelsX(width), toPixelsY(height)); }

QPoint pointToPixels(int x, int y) { return QPoint(toPixelsX(x), toPixelsY(y)); }

}  // namespace dialogunits
