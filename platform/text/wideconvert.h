#pragma once
// Conversion of 16-bit (UTF-16) text to 8-bit text.

#include <cstddef>
#include <string>

#include "platform/text/utf16detect.h"

namespace platform::text {

enum class NarrowEncoding {
  Utf8,
  // The system's 8-bit code page. Ours is Windows-1252: Latin-1 plus the typographic
  // characters at 0x80 to 0x9F. A character it cannot hold becomes '?', as a
  // conversion without best-fit mapping does.
  Ansi,
};

// Converts unitCount 16-bit units read from bytes in the given byte order (None is
// taken as little-endian). A surrogate pair is one character; a lone surrogate
// becomes U+FFFD in UTF-8 and '?' in the 8-bit code page. Zero units are converted
// like any other character. Throws std::bad_alloc when memory runs out.
std::string convertUtf16(const unsigned char* bytes, std::size_t unitCount, Utf16ByteOrder order,
                         NarrowEncoding target);

}  // namespace platform::text
