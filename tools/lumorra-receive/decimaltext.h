#pragma once
// Numbers for people to read, written the same whatever the process locale says: the
// live window's toolkit sets the locale from the environment, which would turn the
// status lines' decimal points into commas.

#include <string>

namespace receive {

// The value with the given number of decimals and a decimal point ("12.5").
std::string decimalText(double value, int decimals);

}  // namespace receive
