#pragma once
// The demo terrain's coloured landmark towers as they show in a streamed frame (after
// red and blue are exchanged back): which colour a pixel is, and where in the picture a
// colour's pixels lie. Red stands north, blue east, yellow south, magenta west; cyan is
// no tower (tests draw conspicuous things in it).

#include <cstddef>

#include "lumorra-receive/framecheck.h"

namespace scenetest {

struct Colour {
  const char* name;
  bool (*matches)(int r, int g, int b);
};
inline const Colour red{"red", [](int r, int g, int b) { return r > 170 && g < 90 && b < 90; }};
inline const Colour magenta{"magenta", [](int r, int g, int b) { return r > 170 && b > 170 && g < 90; }};
inline const Colour blue{"blue", [](int r, int g, int b) { return b > 170 && r < 90 && g < 120; }};
inline const Colour yellow{"yellow", [](int r, int g, int b) { return r > 170 && g > 150 && b < 90; }};
inline const Colour cyan{"cyan", [](int r, int g, int b) { return g > 170 && b > 170 && r < 90; }};

struct Blob {
  int pixels = 0;
  double meanColumn = 0.0;
};

inline Blob find(const receive::DecodedFrame& frame, const Colour& colour) {
  Blob blob;
  double columns = 0.0;
  for (int row = 0; row < frame.height; ++row) {
    for (int column = 0; column < frame.width; ++column) {
      const unsigned char* p = &frame.pixels[static_cast<std::size_t>((row * frame.width + column) * 3)];
      if (colour.matches(p[0], p[1], p[2])) {
        ++blob.pixels;
        columns += column;
      }
    }
  }
  if (blob.pixels > 0) blob.meanColumn = columns / blob.pixels;
  return blob;
}

}  // namespace scenetest
