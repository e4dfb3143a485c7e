/*
 * Gives each LAN test its own folder. SetUp skips the test where no test hosts can be made. start
 * launches a child process on a host, with its output in files named by label. TearDown destroys
 * the children before the network and keeps the folder when the test failed.
 */
#include "lanfixture.h"

#include "tests/support/testfolder.h"

void LanTest::SetUp() {
  if (const auto why = testing_support::LanNetwork::unavailableReason()) {
    GTEST_SKIP() << "no test hosts on this machine (" << *why << "); nothing is tried outside them";
  }
  dir_ = testing_support::makeTestFolder("lan");
}

void LanTest::TearDown() {
  children_.clear();  // before the hosts they run on
  lan_.reset();
  if (!dir_.empty() && !HasFailure()) std::filesystem::remove_all(dir_);
}

void LanTest::makeNetwork(int hosts) { lan_ = std::make_unique<testing_support::LanNetwork>(hosts); }

testing_support::ChildProcess& LanTest::start(int host, const std::string& label, const std::vector<std::string>& argv,
                                              const std::vector<std::string>& environment,
                                              const std::filesystem::path& cwd) {
  // lan_ is dereferenced here, so makeNetwork must be called first.
  children_.push_back(std::make_unique<testing_support::ChildProcess>(
      lan_->command(host, argv, environment), cwd.empty() ? dir_ : cwd, dir_ / (label + ".out"),
      dir_ / (label + ".err")));
  return *children_.back();
}
