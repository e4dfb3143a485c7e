/*
 * Brings a read-back RGB picture to the stream's fixed size. A picture already that size passes
 * through untouched. Otherwise a centred region with the stream's shape is cut out, and each
 * target pixel becomes the rounded mean of the source pixels that its row span and column span
 * cover. spansOver splits one axis of that region into one span per target pixel. fitToStreamSize
 * then walks the target rows, summing the source rows into per-column accumulators before
 * dividing. The returned picture points into the caller's storage, so it stays usable only while
 * that vector is not resized or destroyed.
 */
#include "stream/streamsize.h"

#include <algorithm>
#include <cstddef>

namespace stream {
namespace {

// The source span [first, end) that one target pixel averages: at least one pixel, all
// within the region [offset, offset + length).
struct Span {
  int first;
  int end;
};

// Floor division places the span borders; the products use long long so that i times length cannot
// overflow int. Example: length 1024 over 512 targets gives [2i, 2i+2). Example: length 100 over
// 512 gives first = end = 0 for i = 5.
std::vector<Span> spansOver(int offset, int length, int targetLength) {
  std::vector<Span> spans(static_cast<std::size_t>(targetLength));
  for (int i = 0; i < targetLength; ++i) {
    const int first = static_cast<int>(static_cast<long long>(i) * length / targetLength);
    const int end = static_cast<int>(static_cast<long long>(i + 1) * length / targetLength);
    // Forcing end to at least first + 1 repeats a source pixel when scaling up, as in the i = 5
    // case, which becomes [0, 1). The last end is exactly length, so no span leaves the region.
    spans[static_cast<std::size_t>(i)] = {offset + first, offset + std::max(end, first + 1)};
  }
  return spans;
}

}  // namespace

CapturedPicture fitToStreamSize(const CapturedPicture& picture, std::vector<unsigned char>& storage) {
  // Here the storage is untouched and the result still points at the caller's pixels.
  if (picture.width == kStreamWidth && picture.height == kStreamHeight) return picture;

  int regionWidth = picture.width;
  int regionHeight = picture.height;
  // Compares the aspect ratios by cross-multiplying, with no division. Example: 1280x512 gives
  // 327680 >= 262144, so the width shrinks to 512*512/256 = 1024. Example: 800x600 is narrower, so
  // the height shrinks to 800*256/512 = 400. max(1, ...) keeps a tiny picture's region non-empty.
  if (static_cast<long long>(regionWidth) * kStreamHeight >= static_cast<long long>(regionHeight) * kStreamWidth) {
    regionWidth = std::max(1, static_cast<int>(static_cast<long long>(regionHeight) * kStreamWidth / kStreamHeight));
  } else {
    regionHeight = std::max(1, static_cast<int>(static_cast<long long>(regionWidth) * kStreamHeight / kStreamWidth));
  }
  // Halving the surplus centres the region; for 1280 wide the columns start at 128. Rows keep
  // their source order, so bottom-first stays bottom-first.
  const std::vector<Span> columns = spansOver((picture.width - regionWidth) / 2, regionWidth, kStreamWidth);
  const std::vector<Span> rows = spansOver((picture.height - regionHeight) / 2, regionHeight, kStreamHeight);

  // Target rows are packed at 3 bytes per pixel with no padding, unlike picture.rowStride.
  const std::size_t targetStride = static_cast<std::size_t>(kStreamWidth) * 3;
  storage.resize(targetStride * kStreamHeight);
  // Column sums of one target row, built row by row so that each source row is read
  // once, in memory order.
  std::vector<unsigned> sums(targetStride);
  for (int y = 0; y < kStreamHeight; ++y) {
    const Span rowSpan = rows[static_cast<std::size_t>(y)];
    std::fill(sums.begin(), sums.end(), 0u);
    for (int sourceRow = rowSpan.first; sourceRow < rowSpan.end; ++sourceRow) {
      const unsigned char* source = picture.pixels + static_cast<std::size_t>(sourceRow) * picture.rowStride;
      for (int x = 0; x < kStreamWidth; ++x) {
        const Span columnSpan = columns[static_cast<std::size_t>(x)];
        unsigned* sum = &sums[static_cast<std::size_t>(x) * 3];
        for (int sourceColumn = columnSpan.first; sourceColumn < columnSpan.end; ++sourceColumn) {
          const unsigned char* pixel = source + static_cast<std::size_t>(sourceColumn) * 3;
          sum[0] += pixel[0];
          sum[1] += pixel[1];
          sum[2] += pixel[2];
        }
      }
    }
    unsigned char* target = storage.data() + static_cast<std::size_t>(y) * targetStride;
    const unsigned rowCount = static_cast<unsigned>(rowSpan.end - rowSpan.first);
    for (int x = 0; x < kStreamWidth; ++x) {
      const Span columnSpan = columns[static_cast<std::size_t>(x)];
      // The divisor is the area of this pixel's box, rows times columns.
      const unsigned count = rowCount * static_cast<unsigned>(columnSpan.end - columnSpan.first);
      for (int c = 0; c < 3; ++c) {
        const std::size_t at = static_cast<std::size_t>(x) * 3 + static_cast<std::size_t>(c);
        // Adding count/2 rounds halves up: a sum of 5 over 2 pixels gives 3.
        target[at] = static_cast<unsigned char>((sums[at] + count / 2) / count);
      }
    }
  }
  return {storage.data(), kStreamWidth, kStreamHeight, targetStride};
}

}  // namespace stream
