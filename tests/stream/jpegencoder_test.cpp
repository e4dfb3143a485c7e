/*
 * Checks the JPEG encoder in three ways: byte for byte against a plain libjpeg reference encode,
 * segment by segment through the marker parser, and by decoding the result with the receiver's
 * decoder. The helpers rebuild what the expected file must hold: a zig-zag index table and the
 * quality scaling rule give the quantisation tables, and `exchangeThenEncodeAsRgb` gives the whole
 * reference file. Several tests index `parseJpeg` segments by position, so they depend on the
 * fixed marker order that `WritesTheJfifMarkerSequenceAndNothingElse` pins down.
 */
#include "stream/jpegencoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "jpegsegments.h"
#include "lumorra-receive/framecheck.h"
#include "tests/support/testpictures.h"

namespace {

using streamtest::JpegSegment;
using streamtest::parseJpeg;

// The stream's frame size, used as the default for `encodeQuadrants` and as the size every decoded
// frame is checked against.
constexpr int kWidth = 512;
constexpr int kHeight = 256;

// Annex K.1 of the JPEG standard, in natural (row by row) order.
constexpr std::array<int, 64> kLuminanceBase = {
    16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
    14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
    18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
    49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
constexpr std::array<int, 64> kChrominanceBase = {
    17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99,
    99, 99, 47, 66, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

// Natural index of each zig-zag position: along the anti-diagonals, upwards on even
// ones and downwards on odd ones.
std::array<int, 64> zigZagOrder() {
  // Filled by walking the 15 anti-diagonals (row + column = sum, 0 to 14), so `k` ends at exactly
  // 64.
  std::array<int, 64> order{};
  int k = 0;
  for (int sum = 0; sum <= 14; ++sum) {
    // Clamp the diagonal to the 8 by 8 block: for sum 9 the rows run only from 2 to 7.
    const int low = std::max(0, sum - 7);
    const int high = std::min(sum, 7);
    for (int i = 0; i <= high - low; ++i) {
      // Trace: sum 0 gives index 0; sum 1 (odd, rising rows) gives 1 then 8; sum 2 (even, falling
      // rows) gives 16, 9, 2. So the order starts 0, 1, 8, 16, 9, 2 and ends at 63.
      const int row = (sum % 2 == 0) ? high - i : low + i;
      order[k++] = row * 8 + (sum - row);
    }
  }
  return order;
}

// libjpeg's quality rule: below 50 the tables are scaled by 5000 / quality percent.
std::vector<std::uint8_t> scaledZigZag(const std::array<int, 64>& base, int quality) {
  // Integer division: quality 35 gives 5000 / 35 = 142, and quality 75 would give 200 - 150 = 50.
  const int scale = quality < 50 ? 5000 / quality : 200 - quality * 2;
  std::vector<std::uint8_t> table;
  for (int natural : zigZagOrder()) {
    // Percent scaling rounded to nearest and kept in 1..255; with scale 50 a base of 16 becomes
    // (800 + 50) / 100 = 8.
    const int value = std::clamp((base[natural] * scale + 50) / 100, 1, 255);
    table.push_back(static_cast<std::uint8_t>(value));
  }
  return table;
}

std::vector<std::uint8_t> encodeQuadrants(int width = kWidth, int height = kHeight) {
  const auto pixels = streamtest::quadrantReadBack(width, height);
  // Tight rows (stride = width * 3) at quality 35. `EXPECT_TRUE` rather than `ASSERT_TRUE` because
  // gtest's fatal asserts only work in void functions; on failure the bytes returned are still
  // passed on and the caller's parse then reports the problem.
  const auto jpeg = stream::encodeJpeg({pixels.data(), width, height, static_cast<std::size_t>(width) * 3}, 35);
  EXPECT_TRUE(jpeg.ok) << jpeg.errorMessage;
  return jpeg.bytes;
}

// Big-endian 16-bit read: the bytes {1, 0} give 256.
int be16(const std::vector<std::uint8_t>& p, std::size_t at) { return (p[at] << 8) | p[at + 1]; }

// The stream's frames as they were first made: each row copied with red and blue
// exchanged by hand and handed to libjpeg as plain RGB, one row per call, the last row in
// memory first. Every frame the encoder makes must be byte for byte this file.
std::vector<std::uint8_t> exchangeThenEncodeAsRgb(const std::uint8_t* pixels, int width, int height,
                                                  std::size_t stride) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr errors;
  cinfo.err = jpeg_std_error(&errors);
  // The reference must match the encoder's settings exactly: same quality, same density of 96 by
  // 96 dots per inch, default tables.
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // libjpeg allocates the output buffer and sets `size` when compression finishes; the bytes are
  // copied out and the buffer released with `free`.
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 35, FALSE);
  cinfo.density_unit = 1;
  cinfo.X_density = 96;
  cinfo.Y_density = 96;
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 3);
  // Rows go from the last in memory to the first, so the last row in memory becomes the top line
  // of the JPEG.
  for (int y = height - 1; y >= 0; --y) {
    const std::uint8_t* source = pixels + static_cast<std::size_t>(y) * stride;
    for (int x = 0; x < width; ++x) {
      // Channel 0 of the output takes channel 2 of the source and the reverse; green is copied
      // unchanged.
      row[x * 3 + 0] = source[x * 3 + 2];
      row[x * 3 + 1] = source[x * 3 + 1];
      row[x * 3 + 2] = source[x * 3 + 0];
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::vector<std::uint8_t> bytes(buffer, buffer + size);
  std::free(buffer);
  return bytes;
}

// Something like a rendered view: a sky gradient over busy ground.
std::vector<std::uint8_t> renderedLookingReadBack(int width, int height) {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * width + x) * 3];
      // `t` stays within -2..2, so the upper branch yields red 10..170, green 10..210 and blue
      // 10..90, all within a byte.
      const double t = std::sin(x * 0.07) * std::cos(y * 0.11) + std::sin((x + y) * 0.023);
      // Lower half: a smooth gradient over y with constant blue 200; for height 256 red reaches 60
      // + 255 / 4 = 123 at most.
      p[0] = static_cast<std::uint8_t>(y > height / 2 ? 60 + y / 4 : 90 + 40 * t);
      p[1] = static_cast<std::uint8_t>(y > height / 2 ? 90 + y / 3 : 110 + 50 * t);
      p[2] = static_cast<std::uint8_t>(y > height / 2 ? 200 : 50 + 20 * t);
    }
  }
  return pixels;
}

TEST(JpegEncoder, BytesAreThoseOfExchangingRedAndBlueBeforeAnRgbEncode) {
  struct Case {
    const char* name;
    int width, height;
    std::size_t stride;
    std::vector<std::uint8_t> pixels;
  };
  std::vector<Case> cases;
  cases.push_back({"quadrants", kWidth, kHeight, kWidth * 3, streamtest::quadrantReadBack(kWidth, kHeight)});
  cases.push_back({"rendered-looking", kWidth, kHeight, kWidth * 3, renderedLookingReadBack(kWidth, kHeight)});
  cases.push_back({"noise", kWidth, kHeight, kWidth * 3, streamtest::noiseReadBack(kWidth, kHeight)});
  cases.push_back({"odd size", 101, 37, 101 * 3, streamtest::noiseReadBack(101, 37)});
  // A single pixel is smaller than one 8 by 8 block, so the encoder must pad it internally.
  cases.push_back({"one pixel", 1, 1, 3, {10, 200, 90}});
  // Rows of 400 bytes holding 100 pixels; the padding must not leak into the picture.
  std::vector<std::uint8_t> padded(400 * 60, 0xA5);
  const auto tight = renderedLookingReadBack(100, 60);
  // Each 300-byte picture row is copied to the start of a 400-byte row, leaving 100 bytes of 0xA5;
  // reading them would change the bytes and break the comparison.
  for (int y = 0; y < 60; ++y) std::copy_n(tight.begin() + y * 300, 300, padded.begin() + y * 400);
  cases.push_back({"padded rows", 100, 60, 400, padded});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto jpeg = stream::encodeJpeg({c.pixels.data(), c.width, c.height, c.stride}, 35);
    ASSERT_TRUE(jpeg.ok) << jpeg.errorMessage;
    const auto reference = exchangeThenEncodeAsRgb(c.pixels.data(), c.width, c.height, c.stride);
    // Size is compared first so that a mismatch reports two lengths instead of a dump of bytes.
    EXPECT_EQ(jpeg.bytes.size(), reference.size());
    EXPECT_TRUE(jpeg.bytes == reference) << "the bytes differ";
  }
}

TEST(JpegEncoder, WritesTheJfifMarkerSequenceAndNothingElse) {
  const auto parsed = parseJpeg(encodeQuadrants());
  ASSERT_EQ(parsed.problem, "");
  std::vector<int> markers;
  for (const JpegSegment& s : parsed.segments) markers.push_back(s.marker);
  // SOI, APP0, DQT, DQT, SOF0, DHT x4, SOS, EOI: no EXIF (APP1), comment or restart interval.
  EXPECT_EQ(markers, (std::vector<int>{0xD8, 0xE0, 0xDB, 0xDB, 0xC0, 0xC4, 0xC4, 0xC4, 0xC4, 0xDA, 0xD9}));
  EXPECT_GT(parsed.entropyBytes, 0u);

  // The marker order checked above fixes these indices: 1 is APP0, 2 and 3 the quantisation
  // tables, 4 SOF0, 5 to 8 the Huffman tables, 9 SOS.
  const auto& app0 = parsed.segments[1].payload;
  const std::vector<std::uint8_t> jfif = {'J', 'F', 'I', 'F', 0,  // identifier
                                          1,   1,                 // version 1.01
                                          1,                      // dots per inch
                                          0,   96, 0, 96,         // 96 by 96
                                          0,   0};                // no thumbnail
  EXPECT_EQ(app0, jfif);

  const auto& sof = parsed.segments[4].payload;
  const std::vector<std::uint8_t> frame = {8,                   // 8-bit samples
                                           1,    0,             // 256 lines
                                           2,    0,             // 512 samples per line
                                           3,                   // components
                                           1,    0x22, 0,       // Y: 2x2, table 0
                                           2,    0x11, 1,       // Cb: 1x1, table 1
                                           3,    0x11, 1};      // Cr: 1x1, table 1
  EXPECT_EQ(sof, frame);

  const auto& sos = parsed.segments[9].payload;
  // Three components, each with its DC and AC table selectors, then spectral selection 0 to 63 and
  // no successive approximation: one baseline scan.
  const std::vector<std::uint8_t> scan = {3, 1, 0x00, 2, 0x11, 3, 0x11, 0, 63, 0};
  EXPECT_EQ(sos, scan);
}

TEST(JpegEncoder, QuantisationTablesAreAnnexKScaledForQuality35) {
  const auto parsed = parseJpeg(encodeQuadrants());
  ASSERT_EQ(parsed.problem, "");
  const auto& luminance = parsed.segments[2].payload;
  const auto& chrominance = parsed.segments[3].payload;
  // One precision and table-id byte followed by 64 entries in zig-zag order, which is why the
  // expected tables go through `scaledZigZag`.
  ASSERT_EQ(luminance.size(), 65u);
  ASSERT_EQ(chrominance.size(), 65u);
  EXPECT_EQ(luminance[0], 0x00) << "8-bit precision, table 0";
  EXPECT_EQ(chrominance[0], 0x01) << "8-bit precision, table 1";
  EXPECT_EQ(std::vector<std::uint8_t>(luminance.begin() + 1, luminance.end()), scaledZigZag(kLuminanceBase, 35));
  EXPECT_EQ(std::vector<std::uint8_t>(chrominance.begin() + 1, chrominance.end()),
            scaledZigZag(kChrominanceBase, 35));
  // Spot check of the rule itself: 16 * 142% = 22.72 rounds to 23.
  EXPECT_EQ(luminance[1], 23);
}

TEST(JpegEncoder, HuffmanTablesAreTheStandardOnes) {
  const auto parsed = parseJpeg(encodeQuadrants());
  ASSERT_EQ(parsed.problem, "");
  struct Expected {
    std::uint8_t classAndId;
    std::vector<std::uint8_t> counts;
  };
  const std::vector<Expected> expected = {
      {0x00, {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0}},        // luminance DC
      {0x10, {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d}},     // luminance AC
      {0x01, {0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0}},        // chrominance DC
      {0x11, {0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77}}};    // chrominance AC
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE("DHT " + std::to_string(i));
    // The four Huffman tables follow SOF0 at indices 5 to 8, one per segment.
    const auto& dht = parsed.segments[5 + i].payload;
    ASSERT_GE(dht.size(), 17u);
    EXPECT_EQ(dht[0], expected[i].classAndId);
    EXPECT_EQ(std::vector<std::uint8_t>(dht.begin() + 1, dht.begin() + 17), expected[i].counts);
    const bool dc = (dht[0] >> 4) == 0;
    // The symbol list is as long as the sum of the 16 counts, so the total size shows whether a
    // second table was packed into the same segment.
    EXPECT_EQ(dht.size(), 17u + (dc ? 12u : 162u)) << "one table per segment";
    if (dc) {
      // For DC tables the symbols are checked to be exactly 0 to 11 in order; AC symbols are only
      // counted.
      std::vector<std::uint8_t> categories(12);
      for (int c = 0; c < 12; ++c) categories[c] = static_cast<std::uint8_t>(c);
      EXPECT_EQ(std::vector<std::uint8_t>(dht.begin() + 17, dht.end()), categories);
    }
  }
}

TEST(JpegEncoder, DecodedPictureIsUprightWithRedAndBlueExchanged) {
  const auto bytes = encodeQuadrants();
  receive::DecodedFrame frame;
  std::string error;
  ASSERT_TRUE(receive::decodeFrame(bytes.data(), bytes.size(), frame, error)) << error;
  ASSERT_EQ(frame.width, kWidth);
  ASSERT_EQ(frame.height, kHeight);
  // Sample the middle of each quadrant, well away from edges where 4:2:0 blurs colour.
  for (int rowFromTop : {kHeight / 4, 3 * kHeight / 4}) {
    for (int column : {kWidth / 4, 3 * kWidth / 4}) {
      const auto rendered = streamtest::quadrantColour(column, rowFromTop, kWidth, kHeight);
      // The decoder returns tightly packed RGB rows from the top, so this offset is pixel (column,
      // rowFromTop).
      const std::uint8_t* got = &frame.pixels[(static_cast<std::size_t>(rowFromTop) * kWidth + column) * 3];
      // The expected colour is the rendered one with red and blue exchanged; 12 levels of
      // tolerance absorb quantisation error.
      const streamtest::Rgb expected = {rendered[2], rendered[1], rendered[0]};
      for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(got[c], expected[c], 12) << "row " << rowFromTop << " column " << column << " channel " << c;
      }
    }
  }
}

TEST(JpegEncoder, EncodesAnySizeItIsGivenAndHonoursTheRowStride) {
  // A picture of 100 by 60 inside rows of 400 bytes (padding the encoder must skip).
  const int width = 100, height = 60;
  const std::size_t stride = 400;
  const auto tight = streamtest::quadrantReadBack(width, height);
  // Padding filled with 0x7F, a value none of the quadrant colours uses, so a stride error would
  // show in the sampled pixel.
  std::vector<std::uint8_t> padded(stride * height, 0x7F);
  for (int y = 0; y < height; ++y) {
    std::copy_n(tight.begin() + static_cast<long>(y) * width * 3, width * 3, padded.begin() + static_cast<long>(y * stride));
  }
  const auto jpeg = stream::encodeJpeg({padded.data(), width, height, stride}, 35);
  ASSERT_TRUE(jpeg.ok) << jpeg.errorMessage;
  const auto parsed = parseJpeg(jpeg.bytes);
  ASSERT_EQ(parsed.problem, "");
  const auto& sof = parsed.segments[4].payload;
  // SOF payload: byte 0 is precision, bytes 1-2 the height, bytes 3-4 the width.
  EXPECT_EQ(be16(sof, 1), height);
  EXPECT_EQ(be16(sof, 3), width);
  receive::DecodedFrame frame;
  std::string error;
  ASSERT_TRUE(receive::decodeFrame(jpeg.bytes.data(), jpeg.bytes.size(), frame, error)) << error;
  // Bottom right of the view is yellow; exchanged it stays yellow-ish with blue 0 -> red 0.
  const std::uint8_t* pixel = &frame.pixels[(static_cast<std::size_t>(height - 8) * width + width - 8) * 3];
  EXPECT_NEAR(pixel[0], 0, 16);
  EXPECT_NEAR(pixel[1], 255, 16);
  EXPECT_NEAR(pixel[2], 255, 16);
}

TEST(JpegEncoder, BufferGrowsPastItsFirstChunkAndHoldsExactlyTheFile) {
  // Noise at twice the frame size codes to well over 64 KiB.
  const auto pixels = streamtest::noiseReadBack(2 * kWidth, 2 * kHeight);
  // 1024 by 512 of noise with tight rows.
  const auto jpeg = stream::encodeJpeg({pixels.data(), 2 * kWidth, 2 * kHeight, 2 * kWidth * 3}, 35);
  ASSERT_TRUE(jpeg.ok) << jpeg.errorMessage;
  EXPECT_GT(jpeg.bytes.size(), 65536u);
  const auto parsed = parseJpeg(jpeg.bytes);
  EXPECT_EQ(parsed.problem, "") << "the buffer must end exactly at EOI";
  receive::DecodedFrame frame;
  std::string error;
  EXPECT_TRUE(receive::decodeFrame(jpeg.bytes.data(), jpeg.bytes.size(), frame, error)) << error;
}

TEST(JpegEncoder, ReportsFailureWithoutPicture) {
  const std::uint8_t pixel[3] = {1, 2, 3};
  struct Case {
    const char* name;
    stream::CapturedPicture picture;
  };
  // The last case needs 6 bytes per row for width 2 but declares a stride of 3.
  const Case cases[] = {{"no pixels", {nullptr, 1, 1, 3}},
                        {"zero width", {pixel, 0, 1, 3}},
                        {"zero height", {pixel, 1, 0, 3}},
                        {"stride shorter than a row", {pixel, 2, 1, 3}}};
  for (const Case& c : cases) {
    const auto jpeg = stream::encodeJpeg(c.picture, 35);
    EXPECT_FALSE(jpeg.ok) << c.name;
    // Each failure must come with a non-empty message.
    EXPECT_FALSE(jpeg.errorMessage.empty()) << c.name;
  }
}

TEST(JpegEncoder, KeepsLibjpegsMessageWhenItGivesUp) {
  // Wider than libjpeg allows: it fails inside jpeg_start_compress.
  std::vector<std::uint8_t> row(3 * 70000);
  // The stride 210000 equals the row size, so only the width triggers the failure; the check is on
  // the text libjpeg reports.
  const auto jpeg = stream::encodeJpeg({row.data(), 70000, 1, row.size()}, 35);
  EXPECT_FALSE(jpeg.ok);
  EXPECT_NE(jpeg.errorMessage.find("Maximum supported image dimension"), std::string::npos) << jpeg.errorMessage;
}

}  // namespace
