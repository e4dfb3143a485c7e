/*
 * Formats a double with a fixed number of decimals through std::to_chars, which ignores the
 * locale, and gives "?" if 64 characters are not enough.
 */
#include "lumorra-receive/decimaltext.h"

#include <array>
#include <charconv>

namespace receive {

std::string decimalText(double value, int decimals) {
  std::array<char, 64> text{};
  const auto result = std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed, decimals);
  if (result.ec != std::errc{}) return "?";
  return std::string(text.data(), result.ptr);
}

}  // namespace receive
