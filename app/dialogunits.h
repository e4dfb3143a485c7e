#pragma once
// Dialog layouts are given in dialog units. One horizontal unit is a quarter and one
// vertical unit an eighth of the average character cell of the dialog font; this
// program fixes that cell at 6 by 13 pixels (an 8-point dialog font at 96 dots per
// inch), that is 1.5 by 1.625 pixels per unit, so the layout does not move with the
// fonts a machine happens to have.

#include <QPoint>
#include <QRect>
#include <QSize>

namespace dialogunits {

inline constexpr int kBaseUnitX = 6;   // pixels per 4 horizontal units
inline constexpr int kBaseUnitY = 13;  // pixels per 8 vertical units

// Converts one horizontal or vertical coordinate, rounding halves away from zero as
// the platform's dialog manager does.
int toPixelsX(int units);
int toPixelsY(int units);

// Converts a rectangle given as left, top, width, height. The edges are converted on
// their own, so neighbouring controls that touch in units also touch in pixels.
QRect toPixels(int left, int top, int width, int height);
QSize sizeToPixels(int width, int height);
QPoint pointToPixels(int x, int y);

}  // namespace dialogunits
