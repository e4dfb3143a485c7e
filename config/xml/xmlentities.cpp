/*
 * Decodes references in at most length bytes of text, stopping early at a terminating zero. Plain
 * characters are copied whole through xmlchars::step, numeric references become one byte each, and
 * the five named entities match regardless of case. Any other ampersand, or a numeric reference
 * with a bad digit or without its semicolon, makes the whole result nullopt rather than a partial
 * string.
 */
#include "config/xml/xmlentities.h"

#include <string_view>

#include "config/xml/xmlcharacters.h"
#include "platform/text/caseinsensitive.h"

namespace xmlentities {
namespace {

struct NamedEntity {
  std::string_view name;
  char character;
};

constexpr NamedEntity kNamedEntities[] = {
    {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''},
};

int digitValue(char c, bool hexadecimal) {
  if (c >= '0' && c <= '9') return c - '0';
  if (hexadecimal && c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (hexadecimal && c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<std::string> decode(const char* text, std::size_t length, bool utf8) {
  std::string out;
  out.reserve(length);
  std::size_t i = 0;
  while (i < length && text[i] != '\0') {
    if (text[i] != '&') {
      const std::size_t next = xmlchars::step(text, i, utf8, length);
      out.append(text + i, next - i);
      i = next;
      continue;
    }
    const std::size_t left = length - i;
    // Requiring more than two bytes keeps text[j] below inside length.
    if (left > 2 && text[i + 1] == '#') {
      std::size_t j = i + 2;
      const bool hexadecimal = text[j] == 'x' || text[j] == 'X';
      if (hexadecimal) ++j;
      // Only the value modulo 256 is kept, so the digits are folded in modulo 256 and
      // no number of digits can overflow.
      unsigned value = 0;
      for (;; ++j) {
        if (j >= length || text[j] == '\0') return std::nullopt;
        if (text[j] == ';') break;
        const int digit = digitValue(text[j], hexadecimal);
        if (digit < 0) return std::nullopt;
        // For example &#x141; gives 1, then 1*16+4=20, then 20*16+1=321, masked to 65 ('A').
        value = (value * (hexadecimal ? 16u : 10u) + static_cast<unsigned>(digit)) & 0xFFu;
      }
      out.push_back(static_cast<char>(value));
      i = j + 1;
      continue;
    }
    bool replaced = false;
    for (const NamedEntity& entity : kNamedEntities) {
      if (left >= entity.name.size() && platform::text::startsWithIgnoringCase(text + i, entity.name)) {
        out.push_back(entity.character);
        i += entity.name.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) return std::nullopt;
  }
  return out;
}

}  // namespace xmlentities
