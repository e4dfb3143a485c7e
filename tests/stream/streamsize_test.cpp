// Fitting a read-back of any size to the stream's 512 by 256.
#include "stream/streamsize.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/testpictures.h"

namespace {

using streamtest::Rgb;

constexpr Rgb kMargin = {255, 0, 255};

// A read-back (bottom row first) of the quadrant view drawn into the centred region of
// regionWidth by regionHeight, with margin colour around it: what a window of another
// shape shows around the view the stream had.
std::vector<std::uint8_t> quadrantsInMargin(int width, int height, int regionWidth, int regionHeight) {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 3);
  const int left = (width - regionWidth) / 2;
  const int top = (height - regionHeight) / 2;
  for (int memoryRow = 0; memoryRow < height; ++memoryRow) {
    const int rowFromTop = height - 1 - memoryRow;
    for (int column = 0; column < width; ++column) {
      const bool inside = column >= left && column < left + regionWidth && rowFromTop >= top &&
                          rowFromTop < top + regionHeight;
      const Rgb colour = inside ? streamtest::quadrantColour(column - left, rowFromTop - top, regionWidth, regionHeight)
                                : kMargin;
      std::uint8_t* pixel = &pixels[(static_cast<std::size_t>(memoryRow) * width + column) * 3];
      for (int c = 0; c < 3; ++c) pixel[c] = static_cast<std::uint8_t>(colour[c]);
    }
  }
  return pixels;
}

Rgb pixelAt(const stream::CapturedPicture& picture, int column, int rowFromTop) {
  const std::uint8_t* p =
      picture.pixels + static_cast<std::size_t>(picture.height - 1 - rowFromTop) * picture.rowStride + column * 3;
  return {p[0], p[1], p[2]};
}

TEST(StreamSize, PictureOfTheStreamSizeIsTakenAsItIs) {
  const auto pixels = streamtest::quadrantReadBack(512, 256);
  std::vector<unsigned char> storage;
  const stream::CapturedPicture fitted = stream::fitToStreamSize({pixels.data(), 512, 256, 512 * 3}, storage);
  EXPECT_EQ(fitted.pixels, pixels.data());
  EXPECT_TRUE(storage.empty());
}

// Every other size becomes 512 by 256 showing the centred region twice as wide as
// high, upright, with nothing of the margin around it; only the pixels next to a
// quadrant edge may mix two colours.
TEST(StreamSize, OtherSizesShowTheirCentredRegionTwiceAsWideAsHigh) {
  struct Case {
    const char* name;
    int width, height, regionWidth, regionHeight;
  };
  const Case cases[] = {
      {"twice the size", 1024, 512, 1024, 512},
      {"enlarged to a 1280x1024 screen", 1280, 1024, 1280, 640},
      {"a wide strip", 2048, 256, 512, 256},
      {"made smaller", 300, 200, 300, 150},
      {"a few pixels", 8, 4, 8, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto pixels = quadrantsInMargin(c.width, c.height, c.regionWidth, c.regionHeight);
    std::vector<unsigned char> storage;
    const stream::CapturedPicture fitted = stream::fitToStreamSize(
        {pixels.data(), c.width, c.height, static_cast<std::size_t>(c.width) * 3}, storage);
    ASSERT_EQ(fitted.width, 512);
    ASSERT_EQ(fitted.height, 256);
    ASSERT_EQ(fitted.rowStride, 512u * 3);
    int wrong = 0;
    for (int row = 0; row < 256; ++row) {
      for (int column = 0; column < 512; ++column) {
        if (row >= 126 && row <= 129) continue;
        if (column >= 254 && column <= 257) continue;
        if (pixelAt(fitted, column, row) != streamtest::quadrantColour(column, row, 512, 256)) ++wrong;
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

TEST(StreamSize, LargerPicturesAreAveragedNotSampled) {
  // A one-pixel checkerboard: sampling would give black or white, averaging grey.
  const int width = 1024, height = 512;
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::uint8_t value = (x + y) % 2 == 0 ? 0 : 255;
      for (int c = 0; c < 3; ++c) pixels[(static_cast<std::size_t>(y) * width + x) * 3 + c] = value;
    }
  }
  std::vector<unsigned char> storage;
  const stream::CapturedPicture fitted = stream::fitToStreamSize({pixels.data(), width, height, width * 3u}, storage);
  for (int row : {0, 100, 255}) {
    for (int column : {0, 300, 511}) EXPECT_EQ(pixelAt(fitted, column, row), (Rgb{128, 128, 128}));
  }
}

TEST(StreamSize, ReadsOnlyTheRowsItIsGiven) {
  // Odd sizes and padded rows, each picture in storage of exactly its own size (the
  // address sanitizer catches any read past it).
  struct Case {
    int width, height;
    std::size_t stride;
  };
  for (const Case c : {Case{513, 257, 513 * 3}, Case{1, 1, 3}, Case{1023, 1, 1023 * 3}, Case{1, 700, 3},
                       Case{100, 60, 400}}) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    const std::vector<std::uint8_t> pixels(c.stride * (c.height - 1) + c.width * 3, 77);
    std::vector<unsigned char> storage;
    const stream::CapturedPicture fitted = stream::fitToStreamSize({pixels.data(), c.width, c.height, c.stride}, storage);
    ASSERT_EQ(fitted.width, 512);
    ASSERT_EQ(fitted.height, 256);
    EXPECT_EQ(pixelAt(fitted, 0, 0), (Rgb{77, 77, 77}));
    EXPECT_EQ(pixelAt(fitted, 511, 255), (Rgb{77, 77, 77}));
  }
}

}  // namespace
