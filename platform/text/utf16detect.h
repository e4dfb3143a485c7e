#pragma once
// Recognises 16-bit (UTF-16) text in a block of bytes, in either byte order, with or
// without a byte-order mark.

#include <cstddef>

namespace platform::text {

enum class Utf16ByteOrder { None, LittleEndian, BigEndian };

// Judges the bytes the way a careful reader would:
// - a byte-order mark (FF FE or FE FF) settles it;
// - otherwise the length must be even, the units must contain no code that never
//   appears in text (FFFF, a reversed mark FFFE, a lone surrogate, a zero unit other
//   than a final terminator), and at least a quarter of the units must be characters
//   of the ASCII range (high byte zero, low byte not), more of them than when the
//   bytes are read in the other order. Markup is ASCII, so every 16-bit XML file
//   passes; 8-bit text has no zero bytes and never does.
// Returns None for 8-bit text.
Utf16ByteOrder detectUtf16Text(const unsigned char* bytes, std::size_t length) noexcept;

inline bool isUtf16Text(const unsigned char* bytes, std::size_t length) noexcept {
  return detectUtf16Text(bytes, length) != Utf16ByteOrder::None;
}

}  // namespace platform::text
