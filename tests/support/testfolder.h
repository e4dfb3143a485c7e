#pragma once
// A folder of the running test's own, for the files of the programs it starts: named
// after the test and the process, so that the tests of a suite and runs side by side
// never share one, and emptied of whatever an earlier run left there. The test removes
// it when it passed and keeps it, to be looked at, when it failed.
//
// Header only: the support library is built for the benchmarks too, without GoogleTest.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

namespace testing_support {

// <working directory>/<prefix>-<suite>_<test>-<process id>, fresh and empty.
inline std::filesystem::path makeTestFolder(const std::string& prefix) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  // Parameterised tests have a '/' in both names.
  std::string name = std::string(info->test_suite_name()) + "_" + info->name();
  std::replace(name.begin(), name.end(), '/', '_');
  const auto folder = std::filesystem::current_path() / (prefix + "-" + name + "-" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

}  // namespace testing_support
