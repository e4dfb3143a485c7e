#include "platform/text/cnumber.h"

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

}  // namespace platform::text
