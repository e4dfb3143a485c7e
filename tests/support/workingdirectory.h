#pragma once
// Works in another directory for the lifetime of the object, and comes back to the one
// it started in also when the test fails midway.

#include <filesystem>

namespace testing_support {

class WorkingDirectory {
 public:
  explicit WorkingDirectory(const std::filesystem::path& directory);
  ~WorkingDirectory();
  WorkingDirectory(const WorkingDirectory&) = delete;
  WorkingDirectory& operator=(const WorkingDirectory&) = delete;

 private:
  std::filesystem::path previous_;
};

}  // namespace testing_support
