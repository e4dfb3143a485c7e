/*
 * Decodes UTF-16 units one at a time, joining a high surrogate and the low one after it into one
 * code point. Each code point's UTF-8 bytes are appended to the result.
 */
#include "platform/text/wideconvert.h"

#include <cstdint>

namespace platform::text {
namespace {

constexpr char32_t kReplacementCharacter = 0xFFFD;

void appendUtf8(std::string& out, char32_t c) {
  // U+007F and below take one byte, up to U+07FF two, up to U+FFFF three, and beyond that four;
  // e.g. U+00E9 gives C3 A9.
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::uint16_t unitAt(const unsigned char* bytes, std::size_t index, Utf16ByteOrder order) {
  const unsigned char first = bytes[2 * index];
  const unsigned char second = bytes[2 * index + 1];
  // Any order other than BigEndian, None included, is read as little-endian.
  return order == Utf16ByteOrder::BigEndian ? static_cast<std::uint16_t>((first << 8) | second)
                                            : static_cast<std::uint16_t>(first | (second << 8));
}

}  // namespace

std::string convertUtf16ToUtf8(const unsigned char* bytes, std::size_t unitCount, Utf16ByteOrder order) {
  std::string out;
  // This size guess spares most reallocations when characters beyond ASCII take two or three
  // bytes.
  out.reserve(unitCount + unitCount / 2);
  for (std::size_t i = 0; i < unitCount; ++i) {
    const std::uint16_t unit = unitAt(bytes, i, order);
    char32_t c = unit;
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < unitCount) {
      const std::uint16_t next = unitAt(bytes, i + 1, order);
      if (next >= 0xDC00 && next <= 0xDFFF) {
        // Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
        c = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (next - 0xDC00);
        ++i;
      }
    }
    // An unpaired high surrogate or a stray low one reaches this point still in the surrogate
    // range.
    const bool loneSurrogate = c >= 0xD800 && c <= 0xDFFF;
    appendUtf8(out, loneSurrogate ? kReplacementCharacter : c);
  }
  return out;
}

}  // namespace platform::text
