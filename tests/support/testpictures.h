#pragma once
// Synthetic frames laid out as the frame-buffer read-back yields them: rows of red,
// green, blue bytes, the bottom row of the view first.

#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include <osg/Image>

namespace streamtest {

using Rgb = std::array<int, 3>;

// The rendered view: red top left, green top right, blue bottom left, yellow bottom right.
inline Rgb quadrantColour(int column, int rowFromTop, int width, int height) {
  const bool top = rowFromTop < height / 2;
  const bool left = column < width / 2;
  if (top) return left ? Rgb{255, 0, 0} : Rgb{0, 255, 0};
  return left ? Rgb{0, 0, 255} : Rgb{255, 255, 0};
}

inline std::vector<std::uint8_t> quadrantReadBack(int width, int height) {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 3);
  for (int memoryRow = 0; memoryRow < height; ++memoryRow) {
    const int rowFromTop = height - 1 - memoryRow;
    for (int column = 0; column < width; ++column) {
      const Rgb colour = quadrantColour(column, rowFromTop, width, height);
      std::uint8_t* pixel = &pixels[(static_cast<std::size_t>(memoryRow) * width + column) * 3];
      for (int c = 0; c < 3; ++c) pixel[c] = static_cast<std::uint8_t>(colour[c]);
    }
  }
  return pixels;
}

// Noise compresses so badly that the JPEG outgrows one datagram.
inline std::vector<std::uint8_t> noiseReadBack(int width, int height) {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 3);
  std::mt19937 random(42);
  for (auto& byte : pixels) byte = static_cast<std::uint8_t>(random());
  return pixels;
}

// Puts the pixels into image the way readPixels would.
inline void fillImage(osg::Image& image, const std::vector<std::uint8_t>& pixels, int width, int height) {
  image.allocateImage(width, height, 1, GL_RGB, GL_UNSIGNED_BYTE, 1);
  std::copy(pixels.begin(), pixels.end(), image.data());
}

}  // namespace streamtest
