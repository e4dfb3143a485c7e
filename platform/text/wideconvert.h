#pragma once
// Conversion of 16-bit (UTF-16) text to the system's multibyte encoding, which is
// UTF-8 here: every character survives, so a file name read from 16-bit text names
// the same file as when read from 8-bit text.

#include <cstddef>
#include <string>

#include "platform/text/utf16detect.h"

namespace platform::text {

// Converts unitCount 16-bit units read from bytes in the given byte order (None is
// taken as little-endian). A surrogate pair is one character; a lone surrogate
// becomes U+FFFD. Zero units are converted like any other character. Throws
// std::bad_alloc when memory runs out.
std::string convertUtf16ToUtf8(const unsigned char* bytes, std::size_t unitCount, Utf16ByteOrder order);

}  // namespace platform::text
