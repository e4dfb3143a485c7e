// Two execution managers for one execution at one endpoint would each announce it, and
// joiners would take either: the second one refuses, naming the first. Other
// executions at the same endpoint, and a manager started after the first has stopped,
// are served. All on loopback.

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/childprocess.h"
#include "tests/support/testfolder.h"

using namespace std::chrono_literals;
using testing_support::ChildProcess;
using testing_support::readWholeFile;
using testing_support::waitForText;

namespace fs = std::filesystem;

namespace {

// Every manager in this test uses this one loopback endpoint, so managers of the same execution
// meet there.
constexpr const char* kEndpoint = "iiop://127.0.0.1:23210";

class SecondManager : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testing_support::makeTestFolder("secondmanager");
  }
  void TearDown() override {
    // The managers are released before the folder that holds their output files is removed; the
    // folder stays when the test failed.
    managers_.clear();
    if (!HasFailure()) fs::remove_all(dir_);
  }
  // Starts a manager with its standard output and error in label.out and label.err. Each manager
  // sits behind a unique_ptr, so the returned reference stays valid when managers_ grows.
  ChildProcess& startManager(const std::string& label, const std::string& execution) {
    managers_.push_back(std::make_unique<ChildProcess>(
        std::vector<std::string>{EXECUTION_MANAGER_PATH, "--endpoint", kEndpoint, "--execution", execution,
                                 "--seconds", "60"},
        dir_, dir_ / (label + ".out"), dir_ / (label + ".err")));
    return *managers_.back();
  }
  fs::path dir_;
  std::vector<std::unique_ptr<ChildProcess>> managers_;
};

TEST_F(SecondManager, IsRefusedNamingTheFirstWhileOtherExecutionsAndLaterStartsAreServed) {
  auto& first = startManager("first", "alpha");
  // The first manager must have announced alpha before the second starts, or the second might not
  // find it.
  ASSERT_TRUE(waitForText(first.outFile(), "Serving execution \"alpha\"", 15s)) << readWholeFile(first.errFile());

  auto& second = startManager("second", "alpha");
  // The second manager for alpha ends with status 1, names the endpoint and the first manager's
  // process id and host, and never says that it is serving.
  EXPECT_EQ(second.waitForExit(30s), std::optional<int>(1));
  const std::string refusal = readWholeFile(second.errFile());
  EXPECT_NE(refusal.find("execution \"alpha\" is already served at iiop://127.0.0.1:23210 by the execution manager "
                         "with process id "),
            std::string::npos)
      << refusal;
  EXPECT_NE(refusal.find("on host "), std::string::npos) << refusal;
  EXPECT_EQ(readWholeFile(second.outFile()).find("Serving"), std::string::npos);

  // A different execution at the same endpoint is served while alpha's first manager is still
  // running.
  auto& other = startManager("other", "beta");
  EXPECT_TRUE(waitForText(other.outFile(), "Serving execution \"beta\"", 15s)) << readWholeFile(other.errFile());

  // After SIGINT the first manager ends with status 0, and a new manager for alpha is then served.
  first.sendSignal(SIGINT);
  ASSERT_EQ(first.waitForExit(15s), std::optional<int>(0));
  auto& again = startManager("again", "alpha");
  EXPECT_TRUE(waitForText(again.outFile(), "Serving execution \"alpha\"", 15s)) << readWholeFile(again.errFile());
}

}  // namespace
