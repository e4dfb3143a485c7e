#pragma once
// Stepping through 8-bit document text one character at a time.

#include <cstddef>
#include <cstdint>

namespace xmlchars {

// Length in bytes of the character that begins with byte c: 0 for the terminating
// zero; as UTF-8 lead bytes when utf8 is set (stray continuation bytes and bytes that
// can never start a sequence count as one), else 1.
constexpr std::size_t characterLength(unsigned char c, bool utf8) noexcept {
  if (c == 0) return 0;
  if (!utf8) return 1;
  if (c >= 0xC2 && c <= 0xDF) return 2;
  if (c >= 0xE0 && c <= 0xEF) return 3;
  if (c >= 0xF0 && c <= 0xF4) return 4;
  return 1;
}

// Position of the character after the one at pos, never beyond limit nor beyond the
// terminating zero: a multi-byte character cut short by the end of the text ends
// where the text ends. At the terminating zero the position does not move.
inline std::size_t step(const char* text, std::size_t pos, bool utf8,
                        std::size_t limit = SIZE_MAX) noexcept {
  const std::size_t length = characterLength(static_cast<unsigned char>(text[pos]), utf8);
  if (length == 0) return pos;
  std::size_t next = pos + 1;
  while (next < pos + length && next < limit && text[next] != '\0') ++next;
  return next;
}

constexpr bool isWhitespace(char c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace xmlchars
