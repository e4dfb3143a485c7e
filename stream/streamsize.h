#pragma once
// The stream's picture size. Receivers rely on 512 by 256 frames, while the render
// window, and with it the viewport that is read back, may be resized by the operator.

#include <vector>

#include "stream/jpegencoder.h"

namespace stream {

inline constexpr int kStreamWidth = 512;
inline constexpr int kStreamHeight = 256;

// The picture itself when it is 512 by 256. Otherwise the largest centred region of it
// that is twice as wide as high, averaged down (or repeated up) to 512 by 256 into
// storage, rows still bottom first. A resized window keeps the vertical field of view
// and widens or narrows the horizontal one with its shape, so that region is the view
// the stream had before, as far as the window still shows it. Reads nothing outside
// the picture's rows.
CapturedPicture fitToStreamSize(const CapturedPicture& picture, std::vector<unsigned char>& storage);

}  // namespace stream
