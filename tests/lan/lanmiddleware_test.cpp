// An execution spread over hosts of a test LAN: the execution manager, quill-emulator and
// the middleware thread (in the middleware probe) each on a host of its own, with the
// layouts a test range has: multicast or not, the endpoint given as an address or as a
// name that the manager's own host resolves to a loopback address, neighbouring
// executions on the same network.

#include <gtest/gtest.h>

#include <signal.h>

#include <fstream>
#include <optional>
#include <sstream>

#include "lanfixture.h"

using namespace std::chrono_literals;
using testing_support::ChildProcess;
using testing_support::readLines;
using testing_support::readWholeFile;
using testing_support::waitForText;

namespace {

constexpr int kPort = 17200;
constexpr const char* kJoinBox = "BOX Error!|Unable to join TENA Execution";

std::string endpointOn(const std::string& host, int port = kPort) {
  return "iiop://" + host + ":" + std::to_string(port);
}

// Twelve values, none of them zero, that the emulator publishes unchanged.
constexpr double kValues[12] = {1.5, 2.5, -3, 4.5, 5.5, 6.5, 7.5, 8.5, 9.5, 0.25, -0.125, 0.0625};

std::vector<double> lastStateIn(const std::filesystem::path& errFile) {
  std::vector<double> state;
  for (const auto& line : readLines(errFile)) {
    if (line.rfind("STATE ", 0) != 0) continue;
    std::istringstream in(line.substr(6));
    state.clear();
    for (double v; in >> v;) state.push_back(v);
  }
  return state;
}

std::optional<double> secondsToFirstState(const std::filesystem::path& errFile) {
  for (const auto& line : readLines(errFile)) {
    if (line.rfind("SEEN ", 0) == 0) return std::stod(line.substr(5));
  }
  return std::nullopt;
}

// The count of each "Number of Quill" line, in order.
std::vector<int> cyclesIn(const std::filesystem::path& outFile) {
  std::vector<int> cycles;
  const std::string prefix = "Number of Quill = ";
  for (const auto& line : readLines(outFile)) {
    if (line.rfind(prefix, 0) == 0) cycles.push_back(std::stoi(line.substr(prefix.size())));
  }
  return cycles;
}

class LanMiddlewareTest : public LanTest {
 protected:
  ChildProcess& startManager(int host, const std::string& label, const std::string& endpoint,
                             const std::string& execution, const std::vector<std::string>& environment = {}) {
    auto& manager = start(host, label,
                          {EXECUTION_MANAGER_PATH, "--endpoint", endpoint, "--execution", execution, "--seconds", "90"},
                          environment);
    EXPECT_TRUE(waitForText(manager.outFile(), "Serving execution", 15s)) << readWholeFile(manager.errFile());
    return manager;
  }

  // Publishes kValues, unchanged, as one object.
  ChildProcess& startEmulator(int host, const std::string& label, const std::string& endpoint,
                              const std::string& execution, const std::vector<std::string>& environment = {}) {
    const auto csv = dir_ / "values.csv";
    if (!std::filesystem::exists(csv)) {
      std::ofstream out(csv);
      out << "time,a1,a2,a3,x,y,z,a7,a8,a9,yaw,roll,pitch\n0";
      for (double v : kValues) out << "," << v;
      out << "\n";
    }
    return startEmulatorWith(host, label, endpoint, execution, {"--path", "csv", "--csv", csv.string()}, environment);
  }

  ChildProcess& startEmulatorWith(int host, const std::string& label, const std::string& endpoint,
                                  const std::string& execution, const std::vector<std::string>& motion,
                                  const std::vector<std::string>& environment = {}) {
    std::vector<std::string> argv = {QUILL_EMULATOR_PATH, "--endpoint", endpoint, "--execution", execution, "--quiet",
                                     "--seconds", "90", "--rate", "30"};
    argv.insert(argv.end(), motion.begin(), motion.end());
    auto& emulator = start(host, label, argv, environment);
    EXPECT_TRUE(waitForText(emulator.outFile(), "Publishing object", 15s)) << readWholeFile(emulator.errFile());
    return emulator;
  }

  // The middleware probe in a folder of its own with a config.txt for the endpoint.
  ChildProcess& startProbe(int host, const std::string& label, const std::string& endpoint,
                           const std::string& execution, const std::vector<std::string>& steps,
                           const std::vector<std::string>& environment = {}) {
    const auto cwd = dir_ / label;
    std::filesystem::create_directories(cwd);
    std::ofstream(cwd / "config.txt") << "TENA.ORBdefaultInitRef=" << endpoint << "\nTENA.executionName=" << execution
                                      << "\nTENA.sessionName=" << label << "\n";
    std::vector<std::string> argv = {PROBE_PATH};
    argv.insert(argv.end(), steps.begin(), steps.end());
    return start(host, label, argv, environment, cwd);
  }

  static void expectEnded(ChildProcess& probe) {
    EXPECT_EQ(probe.waitForExit(90s), std::optional<int>(0)) << readWholeFile(probe.errFile());
  }

  // The probe joined without a box and its last state is kValues.
  static void expectTheValues(ChildProcess& probe) {
    expectEnded(probe);
    EXPECT_EQ(readWholeFile(probe.outFile()).find(kJoinBox), std::string::npos) << readWholeFile(probe.errFile());
    const auto seen = secondsToFirstState(probe.errFile());
    ASSERT_TRUE(seen.has_value()) << "no emulator state arrived\n" << readWholeFile(probe.errFile());
    std::cout << "first state " << *seen << " s after the join began\n";
    const auto state = lastStateIn(probe.errFile());
    ASSERT_EQ(state.size(), 12u);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(state[i], kValues[i]) << "attribute " << i + 1;
  }
};

// The steps with which the probe joins, waits generously for the first state and shows it.
const std::vector<std::string> kJoinAndAwait = {"spawn", "await:15", "state"};

// ---- Star layout: manager on A, emulator on B, the polling thread on C --------------

struct StarCase {
  const char* name;
  bool emulatorFirst;
};

void PrintTo(const StarCase& c, std::ostream* os) { *os << c.name; }

class StarLayoutTest : public LanMiddlewareTest, public ::testing::WithParamInterface<StarCase> {};

TEST_P(StarLayoutTest, ThePollingThreadSeesTheEmulatorsValues) {
  makeNetwork(3);
  const auto endpoint = endpointOn(lan().address(0));
  auto& manager = startManager(0, "manager", endpoint, "alpha");
  if (GetParam().emulatorFirst) {
    startEmulator(1, "emulator", endpoint, "alpha");
    expectTheValues(startProbe(2, "probe", endpoint, "alpha", kJoinAndAwait));
  } else {
    auto& probe = startProbe(2, "probe", endpoint, "alpha", kJoinAndAwait);
    // The manager counts the probe once the probe's participant is in contact.
    ASSERT_TRUE(waitForText(manager.outFile(), "Participants in contact: 1", 15s)) << readWholeFile(probe.errFile());
    startEmulator(1, "emulator", endpoint, "alpha");
    expectTheValues(probe);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, StarLayoutTest,
                         ::testing::Values(StarCase{"EmulatorBeforeTheJoin", true},
                                           StarCase{"EmulatorAfterTheJoin", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The manager's host knows the endpoint's name as a loopback address -------------

TEST_F(LanMiddlewareTest, EveryHostMeetsWhenTheManagersOwnHostResolvesTheNameToLoopback) {
  makeNetwork(3);
  // As Debian writes it for the machine's own name; the other hosts know its address.
  lan().setHostsFile(0, "127.0.0.1 localhost\n127.0.1.1 rangehost\n");
  lan().setHostsFile(1, "127.0.0.1 localhost\n" + lan().address(0) + " rangehost\n");
  lan().setHostsFile(2, "127.0.0.1 localhost\n" + lan().address(0) + " rangehost\n");
  const auto endpoint = endpointOn("rangehost");
  startManager(0, "manager", endpoint, "alpha");
  startEmulator(1, "emulator", endpoint, "alpha");
  auto& onManagersHost = startProbe(0, "probeA", endpoint, "alpha", kJoinAndAwait);
  auto& elsewhere = startProbe(2, "probeC", endpoint, "alpha", kJoinAndAwait);
  expectTheValues(onManagersHost);
  expectTheValues(elsewhere);
}

TEST_F(LanMiddlewareTest, TheEndpointAsANameOnOneHostAndAsAnAddressOnAnotherMeet) {
  makeNetwork(3);
  lan().setHostsFile(2, "127.0.0.1 localhost\n" + lan().address(0) + " rangehost.example\n");
  startManager(0, "manager", endpointOn(lan().address(0)), "alpha");
  startEmulator(1, "emulator", endpointOn(lan().address(0)), "alpha");
  expectTheValues(startProbe(2, "probe", endpointOn("rangehost.example"), "alpha", kJoinAndAwait));
}

TEST_F(LanMiddlewareTest, AManagerRestartedInPlaceServesTheSameExecution) {
  makeNetwork(3);
  const auto endpoint = endpointOn(lan().address(0));
  auto& first = startManager(0, "manager", endpoint, "alpha");
  startEmulator(1, "emulator", endpoint, "alpha");
  first.sendSignal(SIGINT);
  ASSERT_EQ(first.waitForExit(15s), std::optional<int>(0));
  // The emulator stays in the execution; a joiner of the new manager meets it.
  startManager(0, "restarted", endpoint, "alpha");
  expectTheValues(startProbe(2, "probe", endpoint, "alpha", kJoinAndAwait));
}

// ---- A manager's host on two networks --------------------------------------------------

TEST_F(LanMiddlewareTest, OnAHostWithTwoNetworksTheInterfaceSettingPicksTheOneTheOthersReach) {
  makeNetwork(3);
  // The manager's host also has a network the others cannot reach, with its default
  // route, and knows the endpoint's name as 127.0.1.1: nothing says which network the
  // others are on.
  std::string output;
  ASSERT_EQ(lan().run(0,
                      "ip link add other0 type veth peer name other1 && ip addr add 10.99.0.1/24 dev other0 && "
                      "ip link set other1 up && ip link set other0 up && ip route add default dev other0",
                      &output),
            0)
      << output;
  lan().setHostsFile(0, "127.0.0.1 localhost\n127.0.1.1 rangehost\n");
  for (int host : {1, 2}) lan().setHostsFile(host, "127.0.0.1 localhost\n" + lan().address(0) + " rangehost\n");
  const auto endpoint = endpointOn("rangehost");

  auto& unaided = startManager(0, "manager", endpoint, "alpha");
  auto& stranded = startProbe(2, "stranded", endpoint, "alpha", {"spawn", "wait:15"});
  expectEnded(stranded);
  EXPECT_NE(readWholeFile(stranded.outFile()).find(kJoinBox), std::string::npos)
      << "joined a manager that announced only 10.99.0.1: " << readWholeFile(stranded.errFile());
  unaided.sendSignal(SIGINT);
  ASSERT_EQ(unaided.waitForExit(15s), std::optional<int>(0));

  startManager(0, "managerOnEth0", endpoint, "alpha", {"LUMORRA_DDS_INTERFACE=eth0"});
  startEmulator(1, "emulator", endpoint, "alpha");
  expectTheValues(startProbe(2, "probe", endpoint, "alpha", kJoinAndAwait));
}

// ---- A network that drops multicast ---------------------------------------------------

TEST_F(LanMiddlewareTest, WithoutMulticastOnlyThePeerSettingLetsHostsAwayFromTheManagerMeet) {
  makeNetwork(3);
  lan().blockMulticast();
  const auto endpoint = endpointOn(lan().address(0));
  const std::vector<std::string> peers = {"LUMORRA_DDS_PEERS=" + lan().address(0) + "," + lan().address(1) + "," +
                                          lan().address(2)};
  startManager(0, "manager", endpoint, "alpha");

  // Without the setting the probe reaches the manager's host, which is always asked
  // directly, but never the emulator's.
  auto& unaidedEmulator = startEmulator(1, "emulator", endpoint, "alpha");
  auto& unaided = startProbe(2, "unaided", endpoint, "alpha", {"spawn", "await:5", "state"});
  expectEnded(unaided);
  EXPECT_EQ(readWholeFile(unaided.outFile()).find(kJoinBox), std::string::npos) << readWholeFile(unaided.errFile());
  EXPECT_NE(readWholeFile(unaided.errFile()).find("UNSEEN"), std::string::npos)
      << "the hosts met although multicast was blocked: is the bridge really dropping it?";
  unaidedEmulator.sendSignal(SIGINT);
  EXPECT_EQ(unaidedEmulator.waitForExit(15s), std::optional<int>(0));

  startEmulator(1, "emulatorWithPeers", endpoint, "alpha", peers);
  expectTheValues(startProbe(2, "withPeers", endpoint, "alpha", kJoinAndAwait, peers));
}

// ---- Neighbouring executions on one network ------------------------------------------

struct Neighbour {
  const char* name;
  int theirManagerHost;  // ours is on host 0
  int theirPort;
  const char* theirExecution;
};

void PrintTo(const Neighbour& c, std::ostream* os) { *os << c.name; }

class NeighbourTest : public LanMiddlewareTest, public ::testing::WithParamInterface<Neighbour> {};

TEST_P(NeighbourTest, EachExecutionSeesOnlyItsOwnObjects) {
  const auto& c = GetParam();
  makeNetwork(4);
  const auto ours = endpointOn(lan().address(0));
  const auto theirs = endpointOn(lan().address(c.theirManagerHost), c.theirPort);
  startManager(0, "ourManager", ours, "alpha");
  startManager(c.theirManagerHost, "theirManager", theirs, c.theirExecution);
  startEmulatorWith(2, "ourEmulator", ours, "alpha", {"--path", "line", "--speed", "0", "--heading", "90", "--start-x", "111"});
  startEmulatorWith(3, "theirEmulator", theirs, c.theirExecution,
                    {"--objects", "2", "--path", "line", "--speed", "0", "--heading", "90", "--start-x", "222"});

  const std::vector<std::string> steps = {"spawn", "await:15", "sleep:1", "state"};
  auto& ourProbe = startProbe(3, "ourProbe", ours, "alpha", steps);
  auto& theirProbe = startProbe(2, "theirProbe", theirs, c.theirExecution, steps);
  expectEnded(ourProbe);
  expectEnded(theirProbe);

  const auto ourCycles = cyclesIn(ourProbe.outFile());
  ASSERT_FALSE(ourCycles.empty()) << readWholeFile(ourProbe.errFile());
  for (int n : ourCycles) ASSERT_EQ(n, 1);
  EXPECT_EQ(lastStateIn(ourProbe.errFile()).at(3), 111.0);

  const auto theirCycles = cyclesIn(theirProbe.outFile());
  ASSERT_FALSE(theirCycles.empty()) << readWholeFile(theirProbe.errFile());
  for (int n : theirCycles) ASSERT_LE(n, 2);
  EXPECT_EQ(theirCycles.back(), 2);
  EXPECT_EQ(lastStateIn(theirProbe.errFile()).at(3), 222.0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NeighbourTest,
    ::testing::Values(Neighbour{"SameNameAtAManagerOnAnotherHost", 1, kPort, "alpha"},
                      // 230 apart: one transport domain, told apart by the port alone
                      Neighbour{"SameNameAtAPortSharingTheTransport", 1, kPort + 230, "alpha"},
                      Neighbour{"OtherNameAtTheSameHostAndPort", 0, kPort, "beta"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Failures stay visible -------------------------------------------------------------

TEST_F(LanMiddlewareTest, AJoinWithoutALiveManagerShowsTheBoxAndLogsWhatWasTried) {
  makeNetwork(2);
  // A manager at the port, but on another host than the endpoint names.
  startManager(1, "manager", endpointOn(lan().address(1)), "alpha");
  auto& probe = startProbe(0, "probe", endpointOn(lan().address(0)), "alpha", {"spawn", "wait:15"});
  expectEnded(probe);
  EXPECT_NE(readWholeFile(probe.outFile()).find(kJoinBox), std::string::npos);
  const auto log = readWholeFile(probe.errFile());
  EXPECT_NE(log.find("no execution manager answered at " + endpointOn(lan().address(0))), std::string::npos) << log;
  EXPECT_NE(log.find("multicast discovery on eth0 (" + lan().address(0)), std::string::npos) << log;
  EXPECT_NE(log.find("managers at port 17200 elsewhere serve \"alpha\" at " + lan().address(1)), std::string::npos)
      << log;
}

}  // namespace
