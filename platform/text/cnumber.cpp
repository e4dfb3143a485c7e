#include "platform/text/cnumber.h"

#include <charconv>
#include <clocale>
#include <cstdlib>
#include <locale.h>

namespace platform::text {

double atofC(const char* text) noexcept {
  // Made once and kept for the life of the process; a locale object may be used by
  // several threads at once.
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  if (cLocale == static_cast<locale_t>(nullptr)) return std::strtod(text, nullptr);
  return strtod_l(text, nullptr, cLocale);
}

std::string formatFixedC(double value) {
  // The longest, -DBL_MAX, takes 309 digits, a sign, a point and six decimals.
  char buffer[330];
  const std::to_chars_result result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
  return std::string(buffer, result.ptr);
}

}  // namespace platform::text
