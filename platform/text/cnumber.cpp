#include "platform/text/cnumber.h"

#include <charconv>
#include <clocale>
#include <cmath>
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

namespace {

// from_chars takes no '+' sign, which a command line may well carry. Null for an empty
// text and for a sign followed by another sign.
const char* skipPlusSign(const std::string& text) noexcept {
  if (text.empty()) return nullptr;
  if (text[0] != '+') return text.data();
  if (text.size() == 1 || text[1] == '-' || text[1] == '+') return nullptr;
  return text.data() + 1;
}

}  // namespace

bool parseNumberC(const std::string& text, double& value) noexcept {
  const char* first = skipPlusSign(text);
  const char* last = text.data() + text.size();
  if (first == nullptr) return false;
  double parsed = 0.0;
  const std::from_chars_result result = std::from_chars(first, last, parsed);
  if (result.ec != std::errc() || result.ptr != last || !std::isfinite(parsed)) return false;
  value = parsed;
  return true;
}

bool parseIntegerC(const std::string& text, long long& value) noexcept {
  const char* first = skipPlusSign(text);
  const char* last = text.data() + text.size();
  if (first == nullptr) return false;
  long long parsed = 0;
  const std::from_chars_result result = std::from_chars(first, last, parsed);
  if (result.ec != std::errc() || result.ptr != last) return false;
  value = parsed;
  return true;
}

}  // namespace platform::text
