#pragma once
// atof and printf's "%f" with the "C" locale's decimal point, whatever locale the
// process has set. The configuration files are written with a '.' decimal point, and
// the dialog toolkit switches the process to the user's locale at start-up, where the
// decimal point may be ','; the plain atof would then read "1.5" as 1.0, and "%f"
// would write 12.25 as "12,250000".

#include <string>

namespace platform::text {

// Skips leading whitespace, converts the longest leading floating-point number and
// returns 0.0 when there is none, exactly as atof does in the "C" locale.
double atofC(const char* text) noexcept;

// What "%f" writes in the "C" locale: six decimals, no grouping; "inf", "-inf", "nan"
// or "-nan" for values that are no numbers.
std::string formatFixedC(double value);

// Command-line values: the whole text must be one finite decimal number (C locale,
// no leading or trailing blanks). False, leaving value alone, for anything else.
bool parseNumberC(const std::string& text, double& value) noexcept;
// The whole text must be one decimal integer (an optional '-' and digits) that fits.
bool parseIntegerC(const std::string& text, long long& value) noexcept;

}  // namespace platform::text
