#pragma once
// A locale whose decimal point is a comma, for checking that numbers are written and
// read independently of the locale a program starts with. The machine's own de_DE.UTF-8
// when it has one; otherwise one compiled for the test into a folder of the working
// directory, removed again with the object, which LOCPATH then has to point at.

#include <filesystem>
#include <string>

namespace testing_support {

class DecimalCommaLocale {
 public:
  static constexpr const char* kName = "de_DE.UTF-8";

  DecimalCommaLocale();
  ~DecimalCommaLocale();
  DecimalCommaLocale(const DecimalCommaLocale&) = delete;
  DecimalCommaLocale& operator=(const DecimalCommaLocale&) = delete;

  bool usable() const { return usable_; }
  // Why it is not usable.
  const std::string& why() const { return why_; }
  // What LOCPATH must name for kName to be found; empty for the machine's own.
  const std::filesystem::path& locPath() const { return folder_; }

 private:
  std::filesystem::path folder_;
  bool usable_ = false;
  std::string why_;
};

}  // namespace testing_support
