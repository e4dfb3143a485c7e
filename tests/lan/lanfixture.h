#pragma once
// A test that runs programs on hosts of a private test LAN, in a folder of its own.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/childprocess.h"
#include "tests/support/lannetwork.h"

class LanTest : public ::testing::Test {
 protected:
  // Skips the test, saying why, where this machine cannot make test hosts.
  void SetUp() override;
  void TearDown() override;

  void makeNetwork(int hosts);
  testing_support::LanNetwork& lan() { return *lan_; }

  // Starts the program on the host, output in <label>.out and <label>.err; cwd defaults
  // to the test's folder.
  testing_support::ChildProcess& start(int host, const std::string& label, const std::vector<std::string>& argv,
                                       const std::vector<std::string>& environment = {},
                                       const std::filesystem::path& cwd = {});

  std::filesystem::path dir_;

 private:
  std::unique_ptr<testing_support::LanNetwork> lan_;
  std::vector<std::unique_ptr<testing_support::ChildProcess>> children_;
};
