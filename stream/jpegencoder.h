#pragma once
// JPEG encoding of a captured frame into memory, on libjpeg.

#include <cstddef>
#include <string>
#include <vector>

namespace stream {

// The picture handed to the encoder: rows of 3-byte red, green, blue pixels as the
// frame buffer read-back yields them, the first row in memory being the bottom row.
struct CapturedPicture {
  const unsigned char* pixels = nullptr;
  int width = 0;
  int height = 0;
  std::size_t rowStride = 0;  // bytes from one row to the next
};

struct JpegEncoding {
  bool ok = false;
  // The complete JFIF file on success; on failure whatever libjpeg had written.
  std::vector<unsigned char> bytes;
  // libjpeg's own message when it gave up.
  std::string errorMessage;
};

// Encodes the picture upright (its last row becomes the first scanline) with red and
// blue exchanged, as a baseline JFIF file at 96 dots per inch with all tables.
JpegEncoding encodeJpeg(const CapturedPicture& picture, int quality);

}  // namespace stream
