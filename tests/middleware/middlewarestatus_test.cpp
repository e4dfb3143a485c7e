// What the middleware thread tells about itself: its state in words for the status bar,
// the cause of a failed join on standard error, and the per-cycle trace that the
// configuration can silence. The thread runs in the middleware probe, against real
// execution managers and emulators, all on loopback, each test at its own port.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/childprocess.h"

using namespace std::chrono_literals;
using testing_support::ChildProcess;
using testing_support::readLines;
using testing_support::readWholeFile;
using testing_support::waitForText;

namespace {

std::string endpointAt(int port) { return "iiop://127.0.0.1:" + std::to_string(port); }

class MiddlewareStatusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '_');
    dir_ = std::filesystem::current_path() / ("mwstatus-" + name + "-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    children_.clear();
    if (!HasFailure()) std::filesystem::remove_all(dir_);
  }

  void writeConfig(const std::string& text) { std::ofstream(dir_ / "config.txt") << text; }
  std::string configFor(int port) const {
    return "TENA.ORBdefaultInitRef=" + endpointAt(port) + "\nTENA.executionName=alpha\nTENA.sessionName=probe\n";
  }

  ChildProcess& start(const std::string& label, const std::vector<std::string>& argv) {
    children_.push_back(std::make_unique<ChildProcess>(argv, dir_, dir_ / (label + ".out"), dir_ / (label + ".err")));
    return *children_.back();
  }
  void startManager(int port) {
    auto& manager = start("manager", {EXECUTION_MANAGER_PATH, "--endpoint", endpointAt(port), "--execution", "alpha",
                                      "--seconds", "60"});
    ASSERT_TRUE(waitForText(manager.outFile(), "Serving execution", 10s)) << readWholeFile(manager.errFile());
  }
  void startEmulator(int port) {
    auto& emulator = start("emulator", {QUILL_EMULATOR_PATH, "--endpoint", endpointAt(port), "--execution", "alpha",
                                        "--quiet", "--seconds", "60", "--rate", "30"});
    ASSERT_TRUE(waitForText(emulator.outFile(), "Publishing object", 10s)) << readWholeFile(emulator.errFile());
  }
  ChildProcess& runProbe(std::vector<std::string> steps) {
    steps.insert(steps.begin(), MIDDLEWARE_PROBE_PATH);
    auto& probe = start("probe", steps);
    EXPECT_EQ(probe.waitForExit(60s), std::optional<int>(0)) << readWholeFile(probe.errFile());
    return probe;
  }

  // The probe's "STATUS" lines, without the prefix.
  static std::vector<std::string> statusesIn(const ChildProcess& probe) {
    std::vector<std::string> statuses;
    for (const auto& line : readLines(probe.errFile())) {
      if (line.rfind("STATUS ", 0) == 0) statuses.push_back(line.substr(7));
    }
    return statuses;
  }

  std::filesystem::path dir_;
  std::vector<std::unique_ptr<ChildProcess>> children_;
};

int countOf(const std::string& text, const std::string& part) {
  int n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST_F(MiddlewareStatusTest, NotJoinedThenJoinedThenResignedAndJoinedAgain) {
  startManager(23203);
  writeConfig(configFor(23203));
  auto& probe = runProbe({"status", "spawn", "sleep:1.5", "status", "resign", "wait:10", "status", "spawn",
                          "sleep:1.5", "status"});
  EXPECT_EQ(statusesIn(probe),
            (std::vector<std::string>{"Not joined", "Joined alpha at iiop://127.0.0.1:23203", "Resigned from alpha",
                                      "Joined alpha at iiop://127.0.0.1:23203"}));
}

struct FailureCase {
  const char* name;
  const char* config;  // nullptr: no config.txt
  std::string cause;   // the start of the cause, as on standard error and in the status
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class MiddlewareJoinFailure : public MiddlewareStatusTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(MiddlewareJoinFailure, NamesTheCauseOnceOnStandardErrorAndInTheStatus) {
  if (GetParam().config != nullptr) writeConfig(GetParam().config);
  auto& probe = runProbe({"spawn", "wait:15", "status"});
  const std::string err = readWholeFile(probe.errFile());
  const std::string logged = "Unable to join TENA Execution: " + GetParam().cause;
  EXPECT_EQ(countOf(err, "Unable to join TENA Execution"), 1) << err;
  EXPECT_NE(err.find(logged), std::string::npos) << err;
  const auto statuses = statusesIn(probe);
  ASSERT_EQ(statuses.size(), 1u) << err;
  EXPECT_EQ(statuses[0].rfind("Join failed: " + GetParam().cause, 0), 0u) << statuses[0];
  // The box itself stays as it was.
  EXPECT_NE(readWholeFile(probe.outFile()).find("BOX Error!|Unable to join TENA Execution\n"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MiddlewareJoinFailure,
    ::testing::Values(
        FailureCase{"NoConfigFile", nullptr, "config.txt not found; empty -ORBdefaultInitRef"},
        FailureCase{"NoExecutionManager",
                    "TENA.ORBdefaultInitRef=iiop://127.0.0.1:23204\nTENA.executionName=alpha\nTENA.sessionName=s\n",
                    "unable to join execution \"alpha\": no execution manager answered at iiop://127.0.0.1:23204"},
        FailureCase{"BadTraceSettingIsNamedWithTheCause",
                    "TENA.ORBdefaultInitRef=iiop://127.0.0.1:23205\nTENA.executionName=alpha\nTENA.sessionName=s\n"
                    "Lumorra.pollingTrace=no\n",
                    "config.txt: Lumorra.pollingTrace must be on or off, not 'no'; unable to join execution"}),
    [](const auto& info) { return std::string(info.param.name); });

// The trace stays the default; off, the state still arrives and nothing is printed.
TEST_F(MiddlewareStatusTest, PollingTraceOffSilencesTheCycleLinesOnly) {
  startManager(23206);
  startEmulator(23206);
  writeConfig(configFor(23206) + "Lumorra.pollingTrace=off\n");
  auto& probe = runProbe({"spawn", "await:10", "sleep:0.5", "status"});
  EXPECT_NE(readWholeFile(probe.errFile()).find("SEEN "), std::string::npos) << readWholeFile(probe.errFile());
  const std::string out = readWholeFile(probe.outFile());
  EXPECT_EQ(out.find("Number of Quill"), std::string::npos) << out.substr(0, 200);
  EXPECT_EQ(out.find("Stuff for Quill"), std::string::npos);
  EXPECT_EQ(statusesIn(probe), std::vector<std::string>{"Joined alpha at iiop://127.0.0.1:23206"});
}

}  // namespace
