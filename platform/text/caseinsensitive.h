#pragma once
// Letter-case-insensitive comparisons of 8-bit text. Only the ASCII letters are folded:
// bytes from 0x80 up belong to multi-byte characters or to a code page whose case
// rules we do not guess at, so they must match exactly.

#include <string_view>

namespace platform::text {

constexpr char foldAsciiCase(char c) noexcept {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) noexcept;

// True when the zero-terminated text begins with prefix. The text is read no further
// than the first byte that differs, so a text shorter than the prefix is never read
// past its terminating zero.
bool startsWithIgnoringCase(const char* text, std::string_view prefix) noexcept;

}  // namespace platform::text
