/*
 * Records the current working directory and then changes into another one. The destructor changes
 * back, ignoring any error there.
 */
#include "tests/support/workingdirectory.h"

namespace testing_support {

WorkingDirectory::WorkingDirectory(const std::filesystem::path& directory)
    : previous_(std::filesystem::current_path()) {
  std::filesystem::current_path(directory);
}

WorkingDirectory::~WorkingDirectory() {
  std::error_code ignored;  // a destructor must not throw
  std::filesystem::current_path(previous_, ignored);
}

}  // namespace testing_support
