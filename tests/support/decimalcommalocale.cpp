/*
 * Looks for the machine's de_DE.UTF-8 with newlocale. If it is missing, compiles one with
 * localedef into a folder named after the pid and waits up to two minutes. The result counts as
 * usable when the compiled LC_NUMERIC file exists, whatever the exit status. Each failure path
 * leaves its reason in why_, and the destructor removes the folder only if one was made.
 */
#include "tests/support/decimalcommalocale.h"

#include <locale.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <stdexcept>

#include "tests/support/childprocess.h"

namespace fs = std::filesystem;

namespace testing_support {

namespace {

bool localeExists(const char* name) {
  // Only the numeric category is asked for, since that holds the decimal comma being tested.
  const locale_t locale = newlocale(LC_NUMERIC_MASK, name, static_cast<locale_t>(nullptr));
  if (locale == static_cast<locale_t>(nullptr)) return false;
  freelocale(locale);
  return true;
}

}  // namespace

DecimalCommaLocale::DecimalCommaLocale() {
  if (localeExists(kName)) {
    usable_ = true;
    return;
  }
  // The pid keeps parallel test processes apart. Removing first clears a leftover folder of the
  // same name.
  folder_ = fs::current_path() / ("locales-" + std::to_string(::getpid()));
  fs::remove_all(folder_);
  fs::create_directories(folder_);
  std::optional<int> status;
  try {
    // localedef is run by absolute path and writes the compiled locale under folder_/kName, where
    // LOCPATH set to folder_ finds it.
    ChildProcess localedef({"/usr/bin/localedef", "-i", "de_DE", "-f", "UTF-8", (folder_ / kName).string()}, folder_,
                           folder_ / "localedef.out", folder_ / "localedef.err");
    status = localedef.waitForExit(std::chrono::minutes(2));
  } catch (const std::exception& error) {
    why_ = error.what();
    return;
  }
  if (!status) {
    why_ = "localedef did not end within two minutes";
    return;
  }
  // localedef may warn, and end with a status other than 0, and still write the locale.
  usable_ = fs::exists(folder_ / kName / "LC_NUMERIC");
  if (!usable_) why_ = "localedef made no locale: " + readWholeFile(folder_ / "localedef.err");
}

DecimalCommaLocale::~DecimalCommaLocale() {
  std::error_code ignored;
  // The error_code overload keeps removal failures from throwing out of the destructor.
  if (!folder_.empty()) fs::remove_all(folder_, ignored);
}

}  // namespace testing_support
