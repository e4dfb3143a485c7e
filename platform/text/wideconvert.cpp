#include "platform/text/wideconvert.h"

#include <cstdint>

namespace platform::text {
namespace {

constexpr char32_t kReplacementCharacter = 0xFFFD;

void appendUtf8(std::string& out, char32_t c) {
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

// Windows-1252 bytes 0x80 to 0x9F; zero where the code page has no character, in which
// case the C1 control of the same number is passed through as that byte.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

char toWindows1252(char32_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
  for (unsigned i = 0; i < 32; ++i) {
    if (kWindows1252High[i] == 0 ? c == 0x80 + i : c == kWindows1252High[i]) {
      return static_cast<char>(0x80 + i);
    }
  }
  return '?';
}

std::uint16_t unitAt(const unsigned char* bytes, std::size_t index, Utf16ByteOrder order) {
  const unsigned char first = bytes[2 * index];
  const unsigned char second = bytes[2 * index + 1];
  return order == Utf16ByteOrder::BigEndian ? static_cast<std::uint16_t>((first << 8) | second)
                                            : static_cast<std::uint16_t>(first | (second << 8));
}

}  // namespace

std::string convertUtf16(const unsigned char* bytes, std::size_t unitCount, Utf16ByteOrder order,
                         NarrowEncoding target) {
  std::string out;
  out.reserve(target == NarrowEncoding::Utf8 ? unitCount + unitCount / 2 : unitCount);
  for (std::size_t i = 0; i < unitCount; ++i) {
    const std::uint16_t unit = unitAt(bytes, i, order);
    char32_t c = unit;
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < unitCount) {
      const std::uint16_t next = unitAt(bytes, i + 1, order);
      if (next >= 0xDC00 && next <= 0xDFFF) {
        c = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (next - 0xDC00);
        ++i;
      }
    }
    const bool loneSurrogate = c >= 0xD800 && c <= 0xDFFF;
    if (target == NarrowEncoding::Utf8) {
      appendUtf8(out, loneSurrogate ? kReplacementCharacter : c);
    } else {
      out.push_back(loneSurrogate ? '?' : toWindows1252(c));
    }
  }
  return out;
}

}  // namespace platform::text
