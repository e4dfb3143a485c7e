// The middleware thread against real execution managers and emulators, each in a
// process of its own, all on loopback. Every test uses its own ports, so tests can run
// side by side.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <type_traits>

#include "platform/tena/quillemulatorattributes.h"
#include "tests/middleware/middlewarefixture.h"
#include "tests/support/childprocess.h"
#include "tests/support/wait.h"

using namespace std::chrono_literals;
using testing_support::ChildProcess;
using testing_support::readLines;
using testing_support::readWholeFile;
using testing_support::waitForText;

namespace {

using middlewaretest::endpointAt;

// EmulatorState as the probe wrote it; an integer field read wide enough to tell -1
// from 65535.
struct State {
// An X-macro: QUILL_EMULATOR_ATTRIBUTES calls the given macro with each attribute's type and name,
// so State gets one field per attribute in the same order; any integral type is widened to long
// long, others are kept.
#define LUMORRA_STATE_FIELD(type, name) std::conditional_t<std::is_integral_v<type>, long long, type> name;
  QUILL_EMULATOR_ATTRIBUTES(LUMORRA_STATE_FIELD)
#undef LUMORRA_STATE_FIELD
};

// The probe's "STATE" lines, in order.
std::vector<State> statesIn(const std::filesystem::path& errFile) {
  std::vector<State> states;
  for (const auto& line : readLines(errFile)) {
    // Only lines starting with "STATE " are states; other probe output on standard error is
    // skipped.
    if (line.rfind("STATE ", 0) != 0) continue;
    // Drops the six characters of "STATE " and reads the fields, separated by whitespace.
    std::istringstream in(line.substr(6));
    // Value-initialized: every field starts at zero.
    State s{};
// Reads the fields in the order of the attribute list, which must be the order the probe writes
// them in.
#define LUMORRA_READ_FIELD(type, name) in >> s.name;
    QUILL_EMULATOR_ATTRIBUTES(LUMORRA_READ_FIELD)
#undef LUMORRA_READ_FIELD
    EXPECT_TRUE(in) << line;
    states.push_back(s);
  }
  return states;
}

// The polling cycles found in the thread's output: the count of each "Number of Quill"
// line. Fails the test when a cycle's "Stuff for Quill" lines are not numbered 1..n.
std::vector<int> cyclesIn(const std::vector<std::string>& lines, std::size_t from = 0) {
  std::vector<int> cycles;
  for (std::size_t i = from; i < lines.size(); ++i) {
    const std::string prefix = "Number of Quill = ";
    // Outside a cycle any line is allowed except a numbered "Stuff for Quill # " line, which would
    // belong to no cycle.
    if (lines[i].rfind(prefix, 0) != 0) {
      EXPECT_EQ(lines[i].rfind("Stuff for Quill # ", 0), std::string::npos) << "stray line " << i << ": " << lines[i];
      continue;
    }
    // The count after the prefix; e.g. "Number of Quill = 2" followed by "Stuff for Quill # 1" and
    // "Stuff for Quill # 2" records one cycle of 2.
    const int n = std::stoi(lines[i].substr(prefix.size()));
    for (int k = 1; k <= n; ++k) {
      // A cycle cut short by the end of the output is still recorded with its announced count.
      if (i + k >= lines.size()) break;  // the probe ended mid-cycle
      EXPECT_EQ(lines[i + k], "Stuff for Quill # " + std::to_string(k)) << "line " << i + k;
    }
    // Skips the numbered lines; with the loop's ++i, the next line read is the one after them.
    i += n;
    cycles.push_back(n);
  }
  return cycles;
}

// Returns lines.size() when no line matches, which callers test with ASSERT_LT before using the
// index.
std::size_t indexOfLineStartingWith(const std::vector<std::string>& lines, const std::string& prefix) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind(prefix, 0) == 0) return i;
  }
  return lines.size();
}

int countLinesStartingWith(const std::vector<std::string>& lines, const std::string& prefix) {
  int n = 0;
  for (const auto& line : lines) n += line.rfind(prefix, 0) == 0 ? 1 : 0;
  return n;
}

using MiddlewareThreadTest = middlewaretest::MiddlewareProcessTest;

// The start of the line the probe writes for the error box shown on a failed join.
constexpr const char* kJoinBox = "BOX Error!|Unable to join TENA Execution";

// ---- Join failures ----------------------------------------------------------------

struct JoinFailure {
  const char* name;
  const char* config;       // nullptr: no config.txt at all
  int managerPort;          // 0: no manager
  // The execution the manager serves; used only when managerPort is not 0.
  const char* managerServes;
};

void PrintTo(const JoinFailure& c, std::ostream* os) { *os << c.name; }

class JoinFailureTest : public MiddlewareThreadTest, public ::testing::WithParamInterface<JoinFailure> {};

TEST_P(JoinFailureTest, ShowsTheBoxOnceAndEndsTheThread) {
  const auto& c = GetParam();
  if (c.config != nullptr) writeConfig(c.config);
  if (c.managerPort != 0) startManager("manager", c.managerPort, c.managerServes);

  // Starts the thread, waits for it to end, then has the probe print the copied state.
  auto& probe = runProbe({"spawn", "wait:15", "state"});

  const auto out = readLines(probe.outFile());
  // The box appears exactly once, and no polling cycle is printed.
  EXPECT_EQ(countLinesStartingWith(out, kJoinBox), 1) << readWholeFile(probe.outFile());
  EXPECT_EQ(countLinesStartingWith(out, "Number of Quill"), 0);
  // The thread has ended by itself after the failure.
  EXPECT_NE(readWholeFile(probe.errFile()).find("WAIT ended"), std::string::npos);
  const auto states = statesIn(probe.errFile());
  ASSERT_EQ(states.size(), 1u);
  // Nothing was copied: the state keeps its zero start.
  EXPECT_EQ(states[0].posX, 0.0);
  if (c.config == nullptr) {
    // Without a file, the output names config.txt as the cause.
    EXPECT_NE(readWholeFile(probe.outFile()).find("config.txt"), std::string::npos);
  }
}

// Some cases start a manager, so that the failure comes from the configuration or from the
// execution served, not from a missing manager.
INSTANTIATE_TEST_SUITE_P(
    Cases, JoinFailureTest,
    ::testing::Values(
        JoinFailure{"NoConfigFile", nullptr, 0, ""},
        JoinFailure{"EmptyValues", "TENA.ORBdefaultInitRef=\nTENA.executionName=\nTENA.sessionName=\n", 0, ""},
        JoinFailure{"EmptyExecutionName",
                    "TENA.ORBdefaultInitRef=iiop://127.0.0.1:23003\nTENA.executionName=\nTENA.sessionName=s\n", 23003,
                    "alpha"},
        JoinFailure{"EmptySessionName",
                    "TENA.ORBdefaultInitRef=iiop://127.0.0.1:23004\nTENA.executionName=alpha\nTENA.sessionName=\n",
                    23004, "alpha"},
        JoinFailure{"MalformedEndpoint",
                    "TENA.ORBdefaultInitRef=127.0.0.1:23005\nTENA.executionName=alpha\nTENA.sessionName=s\n", 0, ""},
        JoinFailure{"NoExecutionManager",
                    "TENA.ORBdefaultInitRef=iiop://127.0.0.1:23006\nTENA.executionName=alpha\nTENA.sessionName=s\n", 0,
                    ""},
        JoinFailure{"ManagerServesAnotherExecution",
                    "TENA.ORBdefaultInitRef=iiop://127.0.0.1:23007\nTENA.executionName=alpha\nTENA.sessionName=s\n",
                    23007, "beta"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Join and polling -------------------------------------------------------------

TEST_F(MiddlewareThreadTest, JoinsARunningManagerAndStaysQuietWithoutEmulators) {
  startManager("manager", 23010, "alpha");
  writeConfigFor(23010, "alpha");

  // A while without emulators, then one starts: its state arriving shows that the
  // thread had joined and polled all along.
  auto& probe = runProbe({"spawn", "sleep:1.5", "state", "await:30"}, false);
  // The STATE line marks the end of the quiet 1.5 s; the output so far is kept before the emulator
  // starts.
  ASSERT_TRUE(waitForText(probe.errFile(), "STATE", 30s)) << readWholeFile(probe.errFile());
  const auto quiet = readWholeFile(probe.outFile());
  startEmulator("emulator", 23010, "alpha", {"--height", "10"});
  ASSERT_EQ(probe.waitForExit(60s), std::optional<int>(0)) << readWholeFile(probe.errFile());

  EXPECT_EQ(quiet.find("Number of Quill"), std::string::npos) << quiet;
  EXPECT_EQ(readWholeFile(probe.outFile()).find("BOX"), std::string::npos);
  const auto states = statesIn(probe.errFile());
  ASSERT_EQ(states.size(), 1u);
  // The one state was taken before the emulator started, so even posZ, which --height 10 would
  // set, is still 0.
  EXPECT_EQ(states[0].attribute2, 0.0);
  EXPECT_EQ(states[0].posZ, 0.0);
  const auto err = readWholeFile(probe.errFile());
  // SEEN shows that the await step found the object, which needs the thread to have joined and to
  // be polling.
  EXPECT_NE(err.find("SEEN"), std::string::npos) << err;
  EXPECT_NE(err.find("EXIT clean"), std::string::npos) << err;
}

TEST_F(MiddlewareThreadTest, TwoObjectsGiveThreeLinesEachCycleAndTheSecondObjectsState) {
  startManager("manager", 23011, "alpha");
  // Two objects standing still (speed 0) on a line path, starting at x -200, y 0, heading 90, at
  // height 10.
  startEmulator("emulator", 23011, "alpha", {"--objects", "2", "--path", "line", "--speed", "0", "--start-x", "-200",
                                             "--start-y", "0", "--heading", "90", "--height", "10"});
  writeConfigFor(23011, "alpha");

  auto& probe = runProbe({"spawn", "await:30", "sleep:2", "state"});

  // The two objects may arrive a cycle or two apart; from the first cycle that lists
  // both, every cycle lists both.
  auto cycles = cyclesIn(readLines(probe.outFile()));
  const auto firstWithBoth = std::find(cycles.begin(), cycles.end(), 2);
  // The first cycle listing both must be among the first six cycles.
  ASSERT_LE(firstWithBoth - cycles.begin(), 5) << "the second object came late";
  // Earlier cycles, with one object, are dropped before the checks below.
  cycles.erase(cycles.begin(), firstWithBoth);
  ASSERT_GT(cycles.size(), 20u);  // a cycle at least every 10 ms of the polling time
  for (int n : cycles) ASSERT_EQ(n, 2);
  const auto states = statesIn(probe.errFile());
  ASSERT_EQ(states.size(), 1u);
  // The emulator puts its objects side by side, 10 units apart, object number in
  // attribute2.
  EXPECT_EQ(states[0].attribute2, 2.0);
  // The copied state is the second, last listed object's: x as started, y 10 units off the first,
  // z the height.
  EXPECT_NEAR(states[0].posX, -200.0, 1e-9);
  EXPECT_NEAR(states[0].posY, -10.0, 1e-9);
  EXPECT_EQ(states[0].posZ, 10.0);
}

TEST_F(MiddlewareThreadTest, AllTwelveAttributesArriveInTheirFieldsWithTheCounterSignExtended) {
  startManager("manager", 23012, "alpha");
  // One CSV row at time 0 sets all twelve attributes; every value is exact in binary, so EXPECT_EQ
  // can compare the doubles exactly.
  std::ofstream(dir_ / "trajectory.csv") << "time,a1,a2,a3,x,y,z,a7,a8,a9,yaw,roll,pitch\n"
                                            "0,1.5,2.5,-1,4.5,5.5,6.5,7.5,8.5,9.5,0.25,-0.125,0.0625\n";
  startEmulator("emulator", 23012, "alpha", {"--path", "csv", "--csv", (dir_ / "trajectory.csv").string()});
  writeConfigFor(23012, "alpha");

  auto& probe = runProbe({"spawn", "await:30", "sleep:0.5", "state"});

  const auto states = statesIn(probe.errFile());
  ASSERT_EQ(states.size(), 1u);
  const State& s = states[0];
  EXPECT_EQ(s.attribute1, 1.5);
  EXPECT_EQ(s.attribute2, 2.5);
  // The counter arrives sign-extended: -1, not 65535.
  EXPECT_EQ(s.attribute3, -1);
  EXPECT_EQ(s.posX, 4.5);
  EXPECT_EQ(s.posY, 5.5);
  EXPECT_EQ(s.posZ, 6.5);
  EXPECT_EQ(s.attribute7, 7.5);
  EXPECT_EQ(s.attribute8, 8.5);
  EXPECT_EQ(s.attribute9, 9.5);
  EXPECT_EQ(s.yaw, 0.25);
  EXPECT_EQ(s.roll, -0.125);
  EXPECT_EQ(s.pitch, 0.0625);
}

TEST_F(MiddlewareThreadTest, TheEmulatorTakesEndpointExecutionAndSessionFromItsConfigFile) {
  startManager("manager", 23040, "alpha");
  writeConfigFor(23040, "alpha");
  // The emulator gets the probe's config.txt and no endpoint, execution or session of its own.
  auto& emulator = start("emulator", {QUILL_EMULATOR_PATH, "--config", (dir_ / "config.txt").string(), "--quiet",
                                      "--seconds", "60"});
  ASSERT_TRUE(waitForText(emulator.outFile(), "Publishing object", 10s)) << readWholeFile(emulator.errFile());
  // It joined with the file's values, down to the session name "probe".
  EXPECT_NE(readWholeFile(emulator.outFile())
                .find("Joined execution \"alpha\" at " + endpointAt(23040) + " as session \"probe\""),
            std::string::npos)
      << readWholeFile(emulator.outFile());
}

TEST_F(MiddlewareThreadTest, AWithdrawnObjectIsNeitherPrintedNorCopiedAfterwards) {
  startManager("manager", 23013, "alpha");
  writeConfigFor(23013, "alpha");
  // The probe runs first, so it sees both objects arrive and one leave while it polls.
  auto& probe = runProbe({"spawn", "await:30", "sleep:4", "state"}, false);
  // The second object goes away while the first stays.
  startEmulator("emulator", 23013, "alpha", {"--objects", "2", "--path", "line", "--speed", "0", "--start-y", "0", "--heading", "90", "--withdraw", "2@2"});
  ASSERT_EQ(probe.waitForExit(60s), std::optional<int>(0));

  const auto lines = readLines(probe.outFile());
  // The removal line splits the output into cycles before and after it.
  const auto removed = indexOfLineStartingWith(lines, "Removed QuillEmulator Quill2");
  ASSERT_LT(removed, lines.size()) << readWholeFile(probe.outFile());
  const auto before = cyclesIn(std::vector<std::string>(lines.begin(), lines.begin() + removed));
  ASSERT_FALSE(before.empty());
  // The last cycle before the removal still listed both.
  EXPECT_EQ(before.back(), 2);
  const auto after = cyclesIn(lines, removed + 1);
  ASSERT_GT(after.size(), 10u);
  // After it, every cycle lists only the first object.
  for (int n : after) ASSERT_EQ(n, 1);
  const auto states = statesIn(probe.errFile());
  ASSERT_EQ(states.size(), 1u);
  // The state is the first object's: attribute2 1 at y 0.
  EXPECT_EQ(states[0].attribute2, 1.0);
  EXPECT_NEAR(states[0].posY, 0.0, 1e-9);
}

TEST_F(MiddlewareThreadTest, CtrlCOnTheEmulatorWithdrawsItsObjectsAtOnce) {
  startManager("manager", 23014, "alpha");
  writeConfigFor(23014, "alpha");
  auto& emulator = startEmulator("emulator", 23014, "alpha", {"--objects", "2"});
  auto& probe = runProbe({"spawn", "sleep:4"}, false);
  ASSERT_TRUE(waitForText(probe.outFile(), "Number of Quill = 2", 10s));

  // SIGINT asks the emulator to stop; it must exit with 0 after withdrawing both objects.
  emulator.sendSignal(SIGINT);
  EXPECT_EQ(emulator.waitForExit(10s), std::optional<int>(0));
  EXPECT_NE(readWholeFile(emulator.outFile()).find("Stopping on signal: withdrawing 2 object(s)"), std::string::npos);
  // Withdrawn objects go within one polling cycle or so, well before a lost liveliness
  // would remove them.
  EXPECT_TRUE(waitForText(probe.outFile(), "Removed QuillEmulator Quill2", 500ms));
  ASSERT_EQ(probe.waitForExit(60s), std::optional<int>(0));
}

TEST_F(MiddlewareThreadTest, AfterTheEmulatorDiesTheFieldsKeepTheirLastValues) {
  startManager("manager", 23015, "alpha");
  writeConfigFor(23015, "alpha");
  auto& emulator = startEmulator("emulator", 23015, "alpha", {"--height", "10"});
  auto& probe = runProbe({"spawn", "sleep:6", "state", "sleep:0.5", "state"}, false);
  ASSERT_TRUE(waitForText(probe.outFile(), "Number of Quill = 1", 10s));

  // SIGKILL leaves the emulator no chance to withdraw.
  emulator.sendSignal(SIGKILL);
  // The object leaves once its publisher's liveliness lapses.
  EXPECT_TRUE(waitForText(probe.outFile(), "Removed QuillEmulator", 3s));
  ASSERT_EQ(probe.waitForExit(60s), std::optional<int>(0));

  const auto lines = readLines(probe.outFile());
  const auto removed = indexOfLineStartingWith(lines, "Removed QuillEmulator");
  ASSERT_LT(removed, lines.size());
  // With no object left, no cycle header is printed at all, not even a count of 0.
  EXPECT_TRUE(cyclesIn(lines, removed + 1).empty());
  const auto states = statesIn(probe.errFile());
  // Two states, taken half a second apart.
  ASSERT_EQ(states.size(), 2u);
  // The first still holds the dead object's values: number 1, height 10 and an x other than 0.
  EXPECT_EQ(states[0].attribute2, 1.0);
  EXPECT_EQ(states[0].posZ, 10.0);
  EXPECT_NE(states[0].posX, 0.0);
  // The second repeats them: the fields keep their last values.
  EXPECT_EQ(states[1].attribute1, states[0].attribute1);
  EXPECT_EQ(states[1].posX, states[0].posX);
  EXPECT_EQ(states[1].yaw, states[0].yaw);
}

TEST_F(MiddlewareThreadTest, ResignEndsTheThreadAndALaterJoinWorksAgain) {
  startManager("manager", 23016, "alpha");
  writeConfigFor(23016, "alpha");
  startEmulator("emulator", 23016, "alpha", {});

  // Join, resign and wait; then clear, join again, poll for half a second, stop and wait.
  auto& probe = runProbe(
      {"spawn", "await:30", "resign", "wait:5", "clear", "spawn", "await:30", "sleep:0.5", "stop", "wait:5"});

  const auto err = readWholeFile(probe.errFile());
  // Neither wait found the thread still running, and no await reported UNSEEN.
  EXPECT_EQ(err.find("WAIT running"), std::string::npos) << err;
  EXPECT_EQ(err.find("UNSEEN"), std::string::npos) << err;
  const auto lines = readLines(probe.outFile());
  // Each join discovers the emulator's object once.
  EXPECT_EQ(countLinesStartingWith(lines, "Discovered QuillEmulator"), 2);
  EXPECT_EQ(countLinesStartingWith(lines, "BOX"), 0);
  // Polling resumed after the second join.
  std::size_t second = 0;
  // Finds the line of the second discovery; polling cycles must follow it.
  for (std::size_t i = 0, seen = 0; i < lines.size(); ++i) {
    if (lines[i].rfind("Discovered QuillEmulator", 0) == 0 && ++seen == 2) second = i;
  }
  EXPECT_GT(cyclesIn(lines, second + 1).size(), 10u);
}

TEST_F(MiddlewareThreadTest, AResignPressedBeforeANewThreadRunsStillEndsIt) {
  startManager("manager", 23017, "alpha");
  writeConfigFor(23017, "alpha");

  // Each Resign comes right after its Join, mostly before the new thread has run at all.
  auto& probe = runProbe({"spawn", "resign", "spawn", "resign", "spawn", "resign", "wait:10"});

  const auto err = readWholeFile(probe.errFile());
  // The last thread has ended within the wait.
  EXPECT_NE(err.find("WAIT ended"), std::string::npos) << err;
  // No join failed along the way.
  EXPECT_EQ(readWholeFile(probe.outFile()).find("BOX"), std::string::npos);
}

// ---- Isolation --------------------------------------------------------------------

struct Neighbour {
  const char* name;
  // The port that our manager, emulator and config use.
  int ourPort;
  // The neighbour manager's port; it may equal ourPort.
  int otherPort;
  // The execution the neighbour serves.
  const char* otherExecution;
};

void PrintTo(const Neighbour& c, std::ostream* os) { *os << c.name; }

class IsolationTest : public MiddlewareThreadTest, public ::testing::WithParamInterface<Neighbour> {};

TEST_P(IsolationTest, ObjectsOfAnotherExecutionNeverShowUp) {
  const auto& c = GetParam();
  const int ourPort = c.ourPort;
  startManager("ours", ourPort, "alpha");
  startManager("theirs", c.otherPort, c.otherExecution);
  // Our single object stands still at x 111; the neighbour's two stand at x 222.
  startEmulator("ouremulator", ourPort, "alpha", {"--path", "line", "--speed", "0", "--start-x", "111"});
  startEmulator("theiremulator", c.otherPort, c.otherExecution,
                {"--objects", "2", "--path", "line", "--speed", "0", "--start-x", "222"});
  writeConfigFor(ourPort, "alpha");

  auto& probe = runProbe({"spawn", "await:30", "sleep:1", "state"});

  const auto cycles = cyclesIn(readLines(probe.outFile()));
  ASSERT_GT(cycles.size(), 10u);
  // Every cycle lists our one object only.
  for (int n : cycles) ASSERT_EQ(n, 1);
  const auto states = statesIn(probe.errFile());
  ASSERT_EQ(states.size(), 1u);
  // The copied state is ours, too.
  EXPECT_EQ(states[0].posX, 111.0);
}

// The neighbour differs by endpoint only, by endpoint on a shared transport, or by execution name
// at the same endpoint.
INSTANTIATE_TEST_SUITE_P(Cases, IsolationTest,
                         ::testing::Values(Neighbour{"SameNameOtherEndpoint", 23020, 23021, "alpha"},
                                           // 230 apart: the same transport domain, told apart by endpoint alone
                                           Neighbour{"SameNameEndpointSharingTheTransport", 23022, 23022 + 230, "alpha"},
                                           Neighbour{"OtherNameSameEndpoint", 23024, 23024, "beta"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

// ---- Following one object by name -------------------------------------------------

namespace {

using testing_support::ChildProcess;

// Objects parked on circles of radius 0: each one's posX is the centre given for it.
std::vector<std::string> parkedAt(const std::string& names, const std::string& xs) {
  // Names and centre x values are comma-separated lists, one entry per object.
  return {"--name", names, "--radius", "0", "--centre-x", xs};
}

TEST_F(MiddlewareThreadTest, TheFollowedObjectIsCopiedAndNotItsNamesakeByPrefixThatComesLater) {
  startManager("manager", 23050, "alpha");
  // Listed after Quill1: without the setting, the last one would win.
  startEmulator("emulator", 23050, "alpha", parkedAt("Quill1,Quill10,Quill11", "1,10,11"));
  // followObject picks Quill1 by its exact name, though Quill10 and Quill11 also begin with it.
  writeConfig(middlewaretest::configFor(23050) + "Lumorra.followObject=Quill1\n");

  auto& probe = runProbe({"spawn", "await:30", "sleep:1", "state", "follow"});

  const auto states = statesIn(probe.errFile());
  ASSERT_EQ(states.size(), 1u);
  // x 1 is Quill1's centre; 10 or 11 would be a namesake's.
  EXPECT_EQ(states[0].posX, 1.0);
  EXPECT_EQ(states[0].attribute2, 1.0) << "every field from the same object";
  // The follow step reports the followed object and the count of objects.
  EXPECT_EQ(probeLines(probe, "FOLLOW"), std::vector<std::string>{"Following Quill1 (3 objects)"});
  // The trace still covers every object.
  auto cycles = cyclesIn(readLines(probe.outFile()));
  // The first cycle with all three, and every one after it, lists all three.
  const auto firstWithAll = std::find(cycles.begin(), cycles.end(), 3);
  ASSERT_NE(firstWithAll, cycles.end());
  for (auto it = firstWithAll; it != cycles.end(); ++it) ASSERT_EQ(*it, 3);
}

TEST_F(MiddlewareThreadTest, TheFollowedObjectIsAwaitedKeptWhenWithdrawnAndFollowedAgainWhenItComesBack) {
  startManager("manager", 23051, "alpha");
  writeConfig(middlewaretest::configFor(23051) + "Lumorra.followObject=Quill2\n");
  // The probe starts with no publisher, so its first follow and state steps see Quill2 absent.
  auto& probe = runProbe({"spawn", "sleep:1.5", "follow", "state",
                          // the first publisher: Quill1 and Quill2, Quill2 withdrawn after 2 s
                          "await:30", "sleep:0.3", "state", "follow", "sleep:8", "follow", "state",
                          // a second publisher brings Quill2 back with other values
                          "clear", "await:30", "sleep:0.3", "state", "follow"},
                         false);

  // The emulator starts only after the first FOLLOW line, so the absent case is really seen.
  ASSERT_TRUE(waitForText(probe.errFile(), "FOLLOW", 30s)) << readWholeFile(probe.errFile());
  std::vector<std::string> firstObjects = parkedAt("Quill1,Quill2", "1,2");
  // --withdraw 2@2 takes Quill2 away after 2 s while Quill1 stays.
  firstObjects.insert(firstObjects.end(), {"--withdraw", "2@2"});
  auto& first = startEmulator("first", 23051, "alpha", firstObjects);
  // The third FOLLOW line comes after the withdrawal.
  ASSERT_TRUE(testing_support::waitFor([&] { return probeLines(probe, "FOLLOW").size() >= 3; }, 60s))
      << readWholeFile(probe.errFile());
  // Quill2 again, now centred at x 22.
  startEmulator("second", 23051, "alpha", parkedAt("Quill2", "22"));
  ASSERT_EQ(probe.waitForExit(60s), std::optional<int>(0)) << readWholeFile(probe.errFile());

  EXPECT_EQ(probeLines(probe, "FOLLOW"),
            (std::vector<std::string>{"Quill2 not in the execution", "Following Quill2 (2 objects)",
                                      "Quill2 not in the execution", "Following Quill2 (2 objects)"}));
  const auto states = statesIn(probe.errFile());
  // Four states: absent, followed, withdrawn and back.
  ASSERT_EQ(states.size(), 4u);
  EXPECT_EQ(states[0].posX, 0.0) << "nothing copied while it was absent, Quill1 neither";
  EXPECT_EQ(states[1].posX, 2.0);
  EXPECT_EQ(states[2].posX, 2.0) << "withdrawn: the last values stay";
  EXPECT_EQ(states[3].posX, 22.0) << "back, from its new publisher";
  // The first emulator confirms that it withdrew object 2.
  EXPECT_NE(readWholeFile(first.outFile()).find("Withdrew object 2"), std::string::npos);
}

}  // namespace
