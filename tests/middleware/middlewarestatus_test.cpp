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

#include "tests/middleware/middlewarefixture.h"
#include "tests/support/childprocess.h"

using namespace std::chrono_literals;
using testing_support::ChildProcess;
using testing_support::readLines;
using testing_support::readWholeFile;
using testing_support::waitForText;

namespace {

using middlewaretest::configFor;

class MiddlewareStatusTest : public middlewaretest::MiddlewareProcessTest {
 protected:
  void startManager(int port) { MiddlewareProcessTest::startManager("manager", port, "alpha"); }
  void startEmulator(int port) { MiddlewareProcessTest::startEmulator("emulator", port, "alpha", {}); }
  // The probe's "STATUS" lines, without the prefix.
  static std::vector<std::string> statusesIn(const ChildProcess& probe) { return probeLines(probe, "STATUS"); }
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
