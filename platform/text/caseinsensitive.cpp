#include "platform/text/caseinsensitive.h"

namespace platform::text {

bool equalsIgnoringCase(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (foldAsciiCase(a[i]) != foldAsciiCase(b[i])) return false;
  }
  return true;
}

bool startsWithIgnoringCase(const char* text, std::string_view prefix) noexcept {
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    // A zero in the text differs from every byte of a prefix without zeros, so the
    // loop ends there at the latest.
    if (text[i] == '\0' || foldAsciiCase(text[i]) != foldAsciiCase(prefix[i])) return false;
  }
  return true;
}

}  // namespace platform::text
