// The middleware layer itself, in one process: start options, endpoints, the join and
// when callbacks run.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/tena/ddscore.h"
#include "platform/tena/endpoint.h"
#include "platform/tena/executionidentity.h"
#include "platform/tena/executionmanager.h"
#include "platform/tena/middleware.h"
#include "platform/tena/quillemulator.h"
#include "platform/tena/quillemulatorbasic.h"

using namespace std::chrono_literals;
namespace mw = TENA::Middleware;
namespace quill = Brevik::QuillEmulator;

namespace {

std::string endpointAt(int port) { return "iiop://127.0.0.1:" + std::to_string(port); }

// ---- Start options ------------------------------------------------------------------

struct OptionCase {
  // The arguments without the terminating null; the first need not be a program name, as the first
  // case shows, so index 0 is taken as an option too.
  std::vector<std::string> argv;
  // True when the constructor is expected to throw mw::Exception; left is then not checked.
  bool throws;
  std::vector<std::string> left;  // what stays in argv when it does not throw
};

// Lets gtest show a failing case by its arguments, each quoted, instead of as a byte dump.
void PrintTo(const OptionCase& c, std::ostream* os) {
  for (const auto& a : c.argv) *os << '"' << a << "\" ";
}

class ConfigurationTest : public ::testing::TestWithParam<OptionCase> {};

// Configuration takes its own options out of argv in place and lowers argc, so it needs mutable
// char* and an lvalue count; e.g. the second case goes from 5 arguments to 3, "prog -other x".
TEST_P(ConfigurationTest, TakesItsOptionsOutOrThrows) {
  auto args = GetParam().argv;
  std::vector<char*> argv;
  // args owns the characters; the pointers stay valid because args is not resized after this loop.
  for (auto& a : args) argv.push_back(a.data());
  // A null entry after the last argument, as in a real argv.
  argv.push_back(nullptr);
  int argc = static_cast<int>(args.size());
  if (GetParam().throws) {
    EXPECT_THROW(mw::Configuration(argc, argv.data(), "", ""), mw::Exception);
    return;
  }
  mw::Configuration configuration(argc, argv.data(), "", "");
  // ASSERT stops here when the count is wrong, so the loop below never reads past the arguments
  // that are left.
  ASSERT_EQ(argc, static_cast<int>(GetParam().left.size()));
  for (int i = 0; i < argc; ++i) EXPECT_STREQ(argv[i], GetParam().left[i].c_str());
  // Every case that does not throw sets the same default init ref, so one expectation covers them
  // all.
  EXPECT_EQ(configuration.orbDefaultInitRef(), "iiop://127.0.0.1:23030");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigurationTest,
    ::testing::Values(
        OptionCase{{"-ORBdefaultInitRef", "iiop://127.0.0.1:23030", "-executionName", "e", "-sessionName", "s"}, false, {}},
        OptionCase{{"prog", "-ORBdefaultInitRef", "iiop://127.0.0.1:23030", "-other", "x"}, false, {"prog", "-other", "x"}},
        OptionCase{{"-ORBdefaultInitRef", "", "-executionName", "e", "-sessionName", "s"}, true, {}},
        OptionCase{{"-ORBdefaultInitRef", "iiop://127.0.0.1:23030", "-executionName", "", "-sessionName", "s"}, true, {}},
        OptionCase{{"-ORBdefaultInitRef", "iiop://127.0.0.1:23030", "-executionName", "e", "-sessionName", ""}, true, {}},
        OptionCase{{"-ORBdefaultInitRef", "iiop://127.0.0.1:23030", "-sessionName"}, true, {}},
        OptionCase{{"-executionName", "e", "-sessionName", "s"}, true, {}},
        OptionCase{{"-ORBdefaultInitRef", "127.0.0.1:23030"}, true, {}}));

struct EndpointCase {
  // The endpoint string given to parseEndpoint.
  const char* text;
  const char* address;  // nullptr: malformed
  // The expected port; ignored for malformed text.
  int port;
};

void PrintTo(const EndpointCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class EndpointTest : public ::testing::TestWithParam<EndpointCase> {};

// Every accepted case here names a loopback host, so each parsed endpoint must be flagged
// loopback.
TEST_P(EndpointTest, ParsesOrRejects) {
  const auto& c = GetParam();
  if (c.address == nullptr) {
    EXPECT_THROW(mw::detail::parseEndpoint(c.text), mw::Exception);
    return;
  }
  const auto endpoint = mw::detail::parseEndpoint(c.text);
  EXPECT_EQ(endpoint.address, c.address);
  EXPECT_EQ(endpoint.port, c.port);
  EXPECT_TRUE(endpoint.loopback);
}

INSTANTIATE_TEST_SUITE_P(Cases, EndpointTest,
                         ::testing::Values(EndpointCase{"iiop://127.0.0.1:17001", "127.0.0.1", 17001},
                                           EndpointCase{"iiop://localhost:17001/", "127.0.0.1", 17001},
                                           EndpointCase{"iiop://LocalHost:17001", "127.0.0.1", 17001},
                                           EndpointCase{"iiop://127.0.0.2:1", "127.0.0.2", 1},
                                           EndpointCase{"", nullptr, 0}, EndpointCase{"127.0.0.1:17001", nullptr, 0},
                                           EndpointCase{"corbaloc::127.0.0.1:17001", nullptr, 0},
                                           EndpointCase{"iiop://127.0.0.1", nullptr, 0},
                                           EndpointCase{"iiop://:17001", nullptr, 0},
                                           EndpointCase{"iiop://127.0.0.1:0", nullptr, 0},
                                           EndpointCase{"iiop://127.0.0.1:65536", nullptr, 0},
                                           EndpointCase{"iiop://127.0.0.1:17a01", nullptr, 0},
                                           EndpointCase{"iiop://no such host:17001", nullptr, 0}));

TEST(EndpointTest, TheMachinesOwnNameIsNoLoopbackEndpointWhereverItResolves) {
  // Zeroed, with one byte kept back, so the name stays null-terminated even when gethostname
  // truncates it.
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  const std::string address = mw::detail::resolveIPv4(host);
  // Only a name that resolves to a loopback address tests anything here; on other machines the
  // case is skipped.
  if (!mw::detail::isLoopbackAddress(address)) {
    GTEST_SKIP() << "this machine's name \"" << host << "\" does not resolve to a loopback address here";
  }
  // The address is the resolved loopback one, yet the endpoint is not treated as loopback: the
  // machine's own name counts as a network endpoint, unlike "localhost" or a literal loopback
  // address in the cases above.
  const auto endpoint = mw::detail::parseEndpoint("iiop://" + std::string(host) + ":17001");
  EXPECT_EQ(endpoint.address, address);
  EXPECT_FALSE(endpoint.loopback);
}

// ---- Transport --------------------------------------------------------------------------

mw::detail::Endpoint endpointFor(const std::string& host, const std::string& address, bool loopback) {
  // Builds an endpoint without resolving anything, so a case can pair any host, address and
  // loopback flag, e.g. a loopback address with loopback false; the port is fixed at 17200.
  mw::detail::Endpoint e;
  e.text = "iiop://" + host + ":17200";
  e.host = host;
  e.address = address;
  e.port = 17200;
  e.loopback = loopback;
  return e;
}

// A host on two networks.
const std::vector<mw::detail::NetworkInterface> kTwoNetworks = {
    {"lo", "127.0.0.1", true, false}, {"eth0", "10.1.0.5", false, true}, {"eth1", "192.168.7.2", false, true}};

struct PlanCase {
  const char* name;
  // The endpoint the transport is planned for.
  mw::detail::Endpoint endpoint;
  // The interface and peer settings; the error messages call them LUMORRA_DDS_INTERFACE and
  // LUMORRA_DDS_PEERS.
  mw::detail::TransportSettings settings;
  std::vector<mw::detail::NetworkInterface> interfaces;
  // Route facts as the cases use them: a local address, matched against the interfaces' addresses,
  // then the name of the default route's interface, empty when there is none.
  mw::detail::RouteFacts route;
  const char* interface;  // nullptr: throws
  const char* chosenBy;   // or, when it throws, part of the message
  // The expected peers in order; empty when the plan throws.
  std::vector<std::string> peers;
};

void PrintTo(const PlanCase& c, std::ostream* os) { *os << c.name; }

class TransportPlanTest : public ::testing::TestWithParam<PlanCase> {};

// A throwing case passes when an mw::Exception carries the expected text; a plan returned instead
// is reported by ADD_FAILURE, and an exception of another type leaves the test as uncaught.
TEST_P(TransportPlanTest, ChoosesTheInterfaceAndThePeers) {
  const auto& c = GetParam();
  if (c.interface == nullptr) {
    try {
      mw::detail::planTransport(c.endpoint, c.settings, c.interfaces, c.route);
      ADD_FAILURE() << "no exception";
    } catch (const mw::Exception& e) {
      EXPECT_NE(std::string(e.what()).find(c.chosenBy), std::string::npos) << e.what();
    }
    return;
  }
  const auto plan = mw::detail::planTransport(c.endpoint, c.settings, c.interfaces, c.route);
  EXPECT_EQ(plan.interfaceName, c.interface);
  EXPECT_EQ(plan.interfaceChosenBy, c.chosenBy);
  EXPECT_EQ(plan.peers, c.peers);
  // A plan is loopback-only exactly when its endpoint is a loopback one.
  EXPECT_EQ(plan.loopbackOnly, c.endpoint.loopback);
}

// A network endpoint on eth0's network, 10.1.0.x.
const auto kOnEth0 = endpointFor("rangehost", "10.1.0.1", false);
const auto kOwnName = endpointFor("thishost", "127.0.1.1", false);  // Debian's entry for the machine's name

INSTANTIATE_TEST_SUITE_P(
    Cases, TransportPlanTest,
    ::testing::Values(
        PlanCase{"LoopbackEndpoint", endpointFor("localhost", "127.0.0.1", true), {{"eth1"}, {"10.1.0.9"}},
                 kTwoNetworks, {}, "lo", "a loopback endpoint", {"127.0.0.1"}},
        PlanCase{"ByTheRoute", kOnEth0, {}, kTwoNetworks, {"10.1.0.5", "eth1"}, "eth0", "the route to 10.1.0.1",
                 {"10.1.0.1"}},
        PlanCase{"ByTheRouteOnTheOtherNetwork", endpointFor("range2", "192.168.7.1", false), {}, kTwoNetworks,
                 {"192.168.7.2", "eth0"}, "eth1", "the route to 192.168.7.1", {"192.168.7.1"}},
        PlanCase{"SettingByName", kOnEth0, {"eth1", {}}, kTwoNetworks, {"10.1.0.5", ""}, "eth1",
                 "LUMORRA_DDS_INTERFACE", {"10.1.0.1"}},
        PlanCase{"SettingByAddress", kOnEth0, {"192.168.7.2", {}}, kTwoNetworks, {"10.1.0.5", ""}, "eth1",
                 "LUMORRA_DDS_INTERFACE", {"10.1.0.1"}},
        PlanCase{"SettingNamesNoInterface", kOnEth0, {"wlan0", {}}, kTwoNetworks, {"10.1.0.5", ""}, nullptr,
                 "LUMORRA_DDS_INTERFACE=wlan0 names no IPv4 interface of this host that is up (there are: lo "
                 "127.0.0.1, eth0 10.1.0.5, eth1 192.168.7.2)",
                 {}},
        // The endpoint is this host: its address is asked directly instead of 127.0.1.1.
        PlanCase{"OwnNameByTheDefaultRoute", kOwnName, {}, kTwoNetworks, {"127.0.0.1", "eth1"}, "eth1",
                 "the default route", {"192.168.7.2"}},
        PlanCase{"OwnNameWithoutADefaultRoute", kOwnName, {}, kTwoNetworks, {"127.0.0.1", ""}, "eth0",
                 "the first network interface", {"10.1.0.5"}},
        PlanCase{"OwnNameOnAHostWithoutNetwork", kOwnName, {}, {{"lo", "127.0.0.1", true, false}},
                 {"127.0.0.1", ""}, nullptr, "no network interface of this host can reach thishost", {}},
        PlanCase{"PeersAfterTheEndpointsHostOnceEach", kOnEth0, {"", {"10.1.0.7", "10.1.0.1", "localhost"}},
                 kTwoNetworks, {"10.1.0.5", ""}, "eth0", "the route to 10.1.0.1",
                 {"10.1.0.1", "10.1.0.7", "10.1.0.5"}},
        PlanCase{"PeerThatCannotBeResolved", kOnEth0, {"", {"no-such-host.invalid"}}, kTwoNetworks,
                 {"10.1.0.5", ""}, nullptr, "LUMORRA_DDS_PEERS: cannot resolve the peer host \"no-such-host.invalid\"",
                 {}}),
    [](const auto& info) { return std::string(info.param.name); });

// With the endpoint alone, planTransport plans against this host itself; for a loopback endpoint
// the expected pieces are lo by name, multicast switched off and the endpoint's address as a peer.
TEST(TransportConfigTest, LoopbackEndpointsKeepToLoopbackWithoutMulticast) {
  const auto config = mw::detail::transportConfig(mw::detail::planTransport(mw::detail::parseEndpoint("iiop://localhost:17001")));
  EXPECT_NE(config.find("<NetworkInterface name=\"lo\"/>"), std::string::npos) << config;
  EXPECT_NE(config.find("<AllowMulticast>false</AllowMulticast>"), std::string::npos) << config;
  EXPECT_NE(config.find("<Peer address=\"127.0.0.1\"/>"), std::string::npos) << config;
}

// A network plan names its interface by address, keeps multicast for discovery only ("spdp"),
// lists the endpoint's address before the set peers, and sets the discovery interval to one
// second.
TEST(TransportConfigTest, NetworkEndpointsDiscoverByMulticastOnTheChosenInterfaceAndAskThePeers) {
  const auto plan = mw::detail::planTransport(kOnEth0, {"", {"10.1.0.7"}}, kTwoNetworks, {"10.1.0.5", ""});
  const auto config = mw::detail::transportConfig(plan);
  for (const char* part : {"<NetworkInterface address=\"10.1.0.5\"/>", "<AllowMulticast>spdp</AllowMulticast>",
                           "<Peers><Peer address=\"10.1.0.1\"/><Peer address=\"10.1.0.7\"/></Peers>",
                           "<SPDPInterval>1s</SPDPInterval>"}) {
    EXPECT_NE(config.find(part), std::string::npos) << part << " in " << config;
  }
  // describeTransport puts the plan into one sentence: the interface, its address, why it was
  // chosen, the multicast target and the unicast peers.
  EXPECT_EQ(mw::detail::describeTransport(kOnEth0, plan),
            "multicast discovery on eth0 (10.1.0.5, chosen by the route to 10.1.0.1) to 239.255.0.1:52400 and "
            "unicast discovery to 10.1.0.1, 10.1.0.7 (UDP 52410-52469)");
}

TEST(TransportSettingsTest, HostListsTakeCommasAndSpaces) {
  using List = std::vector<std::string>;
  // An empty string gives no hosts at all, not one empty name.
  EXPECT_EQ(mw::detail::splitHostList(""), List{});
  // Commas, semicolons and runs of spaces all separate, and empty pieces, such as after the
  // trailing comma, are dropped.
  EXPECT_EQ(mw::detail::splitHostList(" a, b  c;d,"), (List{"a", "b", "c", "d"}));
}

// ---- Which manager an endpoint means ----------------------------------------------------

struct MatchCase {
  const char* name;
  // The endpoint a runtime was told to join.
  mw::detail::Endpoint endpoint;
  // The addresses the manager says it is served at.
  std::vector<std::string> managerAddresses;
  // Whether the endpoint is taken to mean this manager.
  bool matches;
};

void PrintTo(const MatchCase& c, std::ostream* os) { *os << c.name; }

class ManagerMatchTest : public ::testing::TestWithParam<MatchCase> {};

TEST_P(ManagerMatchTest, TheEndpointMeansTheManagerServedAtItsAddress) {
  // This host's network addresses, the same as the non-loopback ones of kTwoNetworks; a manager
  // served at one of them counts as local.
  const std::vector<std::string> ownAddresses = {"10.1.0.5", "192.168.7.2"};
  EXPECT_EQ(mw::detail::managerIsAtEndpoint(GetParam().endpoint, GetParam().managerAddresses, ownAddresses),
            GetParam().matches);
}

// A network endpoint means a manager served at its address, and never one served only on loopback;
// a loopback endpoint means only a manager at exactly its loopback address. The machine's own
// name, with a loopback address but no loopback flag, means a manager served at any of this host's
// network addresses.
INSTANTIATE_TEST_SUITE_P(
    Cases, ManagerMatchTest,
    ::testing::Values(
        MatchCase{"ServedAtTheAddress", kOnEth0, {"192.168.1.1", "10.1.0.1"}, true},
        MatchCase{"AnotherHost", kOnEth0, {"10.1.0.2"}, false},
        MatchCase{"ALoopbackManagerIsNeverMeantFromTheNetwork", kOnEth0, {"127.0.0.1"}, false},
        MatchCase{"LoopbackAtTheSameAddress", endpointFor("localhost", "127.0.0.1", true), {"127.0.0.1"}, true},
        MatchCase{"LoopbackAtAnotherAddress", endpointFor("127.0.0.2", "127.0.0.2", true), {"127.0.0.1"}, false},
        MatchCase{"LoopbackNeverMeansANetworkManager", endpointFor("localhost", "127.0.0.1", true), {"10.1.0.5"},
                  false},
        MatchCase{"OwnNameMeansAManagerOnThisHost", kOwnName, {"192.168.7.2"}, true},
        MatchCase{"OwnNameNotAManagerElsewhere", kOwnName, {"192.168.7.3"}, false},
        MatchCase{"OwnNameNotALoopbackManager", kOwnName, {"127.0.0.1"}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A network manager is served at every non-loopback interface address, in interface order, but its
// identity uses the address of the planned interface only.
TEST(ExecutionIdentityTest, ManagersAnnounceWhereTheyAreServedAndNameTheirExecutionByIt) {
  const auto lan = mw::detail::planTransport(kOnEth0, {}, kTwoNetworks, {"10.1.0.5", ""});
  EXPECT_EQ(mw::detail::servedAddresses(kOnEth0, lan, kTwoNetworks), (std::vector<std::string>{"10.1.0.5", "192.168.7.2"}));
  EXPECT_EQ(mw::detail::identityAddress(kOnEth0, lan), "10.1.0.5");
  const auto local = endpointFor("127.0.0.2", "127.0.0.2", true);
  // No route facts are given: the loopback plan does not consult them, as in the loopback plan
  // case above.
  const auto loopback = mw::detail::planTransport(local, {}, kTwoNetworks, {});
  EXPECT_EQ(mw::detail::servedAddresses(local, loopback, kTwoNetworks), std::vector<std::string>{"127.0.0.2"});

  // The partition joins address and port with an underscore and escapes the execution name, so a
  // space becomes %20 and an asterisk %2A.
  EXPECT_EQ(mw::detail::executionPartition("10.1.0.5", 17200, "alpha beta*"),
            "lumorra.10.1.0.5_17200.execution.alpha%20beta%2A");
  // Changing any one of address, port or name gives a different partition, so executions of the
  // same name at different managers stay apart.
  const std::set<std::string> distinct = {mw::detail::executionPartition("10.1.0.5", 17200, "alpha"),
                                          mw::detail::executionPartition("10.1.0.6", 17200, "alpha"),
                                          mw::detail::executionPartition("10.1.0.5", 17430, "alpha"),
                                          mw::detail::executionPartition("10.1.0.5", 17200, "beta")};
  EXPECT_EQ(distinct.size(), 4u);
}

TEST(SmartPtrTest, DereferencingNothingThrows) {
  // Default-constructed, both hold nothing.
  DCT::Utils::SmartPtr<int> smart;
  DCT::Utils::ManagedPtr<int> managed;
  EXPECT_THROW(*smart, DCT::Utils::NullPointerError);
  // operator-> is called directly since an int has no member to reach through it.
  EXPECT_THROW(managed.operator->(), DCT::Utils::NullPointerError);
}

// ---- Domains ------------------------------------------------------------------------

// One thread keeps letting go of the last reference to a shared domain while the other
// takes it again at once; the other thread's own domain keeps the registry busy so that
// the two steps meet. Each round costs a domain's creation, so the count stays small.
TEST(DomainTest, AcquiringRightAfterTheLastReleaseNeverFails) {
  // Two endpoints one port apart; each acquire below is given a plan made for its own endpoint.
  const auto shared = mw::detail::parseEndpoint(endpointAt(23040));
  const auto own = mw::detail::parseEndpoint(endpointAt(23041));
  constexpr int kRounds = 600;
  std::atomic<int> failures{0};
  std::mutex firstFailureMutex;
  std::string firstFailure;
  // Runs one step and counts any std::exception instead of ending the thread; failures++ returns
  // the old count atomically, so only the first failure's message is kept.
  auto attempt = [&](auto step) {
    try {
      step();
    } catch (const std::exception& e) {
      if (failures++ == 0) {
        std::lock_guard lock(firstFailureMutex);
        firstFailure = e.what();
      }
    }
  };
  std::thread busy([&] {
    for (int i = 0; i < kRounds; ++i) {
      attempt([&] {
        // Acquired and dropped at once: the own domain keeps the registry working while the shared
        // one is acquired and let go between the releasing thread's turns.
        mw::detail::Domain::acquire(own, mw::detail::planTransport(own)).reset();
        mw::detail::Domain::acquire(shared, mw::detail::planTransport(shared)).reset();
      });
    }
  });
  std::thread releasing([&] {
    // Each round may drop the last reference to the shared domain just as the busy thread acquires
    // it, or acquire it just after the busy thread drops it.
    for (int i = 0; i < kRounds; ++i) attempt([&] { mw::detail::Domain::acquire(shared, mw::detail::planTransport(shared)).reset(); });
  });
  // Both threads are joined before failures and firstFailure are read, so both are final.
  busy.join();
  releasing.join();
  EXPECT_EQ(failures.load(), 0) << "first: " << firstFailure;
}

// ---- Join ---------------------------------------------------------------------------

DCT::Utils::SmartPtr<mw::Runtime> runtimeAt(int port) {
  // The strings live until the function returns; only -ORBdefaultInitRef is given, which
  // Configuration accepts without execution or session names.
  std::string args[2] = {"-ORBdefaultInitRef", endpointAt(port)};
  char* argv[3] = {args[0].data(), args[1].data(), nullptr};
  int argc = 2;
  mw::Configuration configuration(argc, argv, "", "");
  return mw::init(configuration);
}

// Joins with a fresh runtime and returns the exception's text, or an empty string when the join
// succeeds, so tests can search the message.
std::string joinError(int port, const std::string& execution) {
  try {
    runtimeAt(port)->joinExecution(execution);
  } catch (const mw::Exception& e) {
    return e.what();
  }
  return "";
}

TEST(JoinTest, SaysWhatWasMissing) {
  EXPECT_NE(joinError(23031, "alpha").find("no execution manager answered at iiop://127.0.0.1:23031"),
            std::string::npos);

  // A manager serving "beta" at 23032 until the test ends, so the join below reaches a manager
  // that serves another execution.
  mw::ExecutionManager manager(endpointAt(23032), "beta");
  const auto wrongName = joinError(23032, "alpha");
  EXPECT_NE(wrongName.find("does not serve it (it serves \"beta\")"), std::string::npos) << wrongName;
  // The empty name is reported even though a manager answers at the port.
  EXPECT_NE(joinError(23032, "").find("empty execution name"), std::string::npos);
}

TEST(JoinTest, JoinsWhileTheManagerServesAndNotAfterItStops) {
  // Held in a unique_ptr so it can stop serving before the test ends.
  auto manager = std::make_unique<mw::ExecutionManager>(endpointAt(23033), "alpha");
  // The runtime is a temporary; the checks below use only the returned execution.
  auto execution = runtimeAt(23033)->joinExecution("alpha");
  EXPECT_EQ(execution->getName(), "alpha");
  // A session needs a non-empty name.
  EXPECT_THROW(execution->createSession(""), mw::Exception);
  EXPECT_EQ(execution->createSession("s")->getName(), "s");

  // The manager stops while the execution is still held.
  manager.reset();
  // A new join finds no manager answering.
  EXPECT_THROW(runtimeAt(23033)->joinExecution("alpha"), mw::Exception);
}

// ---- Callbacks ------------------------------------------------------------------------

class CallbackTest : public ::testing::Test {
 protected:
  // Every case of this fixture uses the same port; they are told apart by execution name, as SetUp
  // says.
  static constexpr int kPort = 23034;
  void SetUp() override {
    // CTest runs the cases side by side: each in an execution of its own at the port.
    const std::string execution = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // The manager must serve before the join, which fails when no manager answers.
    manager_ = std::make_unique<mw::ExecutionManager>(endpointAt(kPort), execution);
    execution_ = runtimeAt(kPort)->joinExecution(execution);
    // Two sessions in one execution: servants are created in publisher_ and discovered in
    // subscriber_.
    publisher_ = execution_->createSession("publisher");
    subscriber_ = execution_->createSession("subscriber");
    // The callback info writes its messages into log_, where a later test looks for the removal
    // line.
    callbackInfo_ = DCT::Utils::SmartPtr<quill::BasicImpl::CallbackInfo>(new quill::BasicImpl::CallbackInfo(log_, 3));
  }
  void subscribe() {
    // Each call makes a new subscription info around the same callbackInfo_, so every discovered
    // object lands in the one list the tests read.
    quill::subscribe(*subscriber_, DCT::Utils::SmartPtr<quill::SubscriptionInfo>(
                                       new quill::BasicImpl::SubscriptionInfoImpl(callbackInfo_)));
  }
  // Evokes callbacks until the list has n entries or two seconds have passed.
  bool evokeUntilListSize(std::size_t n) {
    const auto deadline = std::chrono::steady_clock::now() + 2s;
    while (std::chrono::steady_clock::now() < deadline) {
      // Each call waits at most 10000 µs, so the list is checked about every 10 ms; the loop stops
      // only on an exact size, e.g. 1 after one discovery or 0 after a withdrawal.
      subscriber_->evokeMultipleCallbacks(10000);
      if (callbackInfo_->getDiscoveredSDOlist().size() == n) return true;
    }
    return false;
  }

  // Declared first, so it is destroyed last, after callbackInfo_ that writes to it; members go in
  // reverse order, so sessions are released before their execution and the execution before its
  // manager.
  std::ostringstream log_;
  std::unique_ptr<mw::ExecutionManager> manager_;
  DCT::Utils::ManagedPtr<mw::Execution> execution_;
  DCT::Utils::ManagedPtr<mw::Session> publisher_;
  DCT::Utils::ManagedPtr<mw::Session> subscriber_;
  DCT::Utils::SmartPtr<quill::BasicImpl::CallbackInfo> callbackInfo_;
};

TEST_F(CallbackTest, SubscribingWithoutSubscriptionInfoThrows) {
  // An empty pointer is rejected with mw::Exception, not taken as a subscription with nothing to
  // call.
  EXPECT_THROW(quill::subscribe(*subscriber_, DCT::Utils::SmartPtr<quill::SubscriptionInfo>()), mw::Exception);
}

TEST_F(CallbackTest, TheListChangesOnlyInsideEvokeAndALateJoinerGetsTheLatestState) {
  quill::PublicationStateValues first;
  first.posX = 1.0;
  // Created with posX 1, then updated to posX 2 and attribute3 -7, all before anyone subscribes.
  auto servant = quill::createServant(*publisher_, "q", first);
  quill::PublicationStateValues latest;
  latest.posX = 2.0;
  latest.attribute3 = -7;
  servant->publish(latest);

  subscribe();
  std::this_thread::sleep_for(300ms);  // time enough for delivery
  // Delivery alone must not touch the list; it changes only when callbacks are evoked.
  EXPECT_TRUE(callbackInfo_->getDiscoveredSDOlist().empty());

  // The late subscriber gets the update, not the values the servant was created with.
  ASSERT_TRUE(evokeUntilListSize(1));
  auto state = callbackInfo_->getDiscoveredSDOlist().front()->getPublicationState();
  EXPECT_EQ(state->get_posX(), 2.0);
  EXPECT_EQ(state->get_attribute3(), -7);

  servant->withdraw();
  std::this_thread::sleep_for(300ms);
  // Withdrawn, the object stays listed until the next evoke.
  EXPECT_EQ(callbackInfo_->getDiscoveredSDOlist().size(), 1u);
  ASSERT_TRUE(evokeUntilListSize(0));
  // Removal goes through the callback info, which logs it into log_.
  EXPECT_NE(log_.str().find("Removed QuillEmulator"), std::string::npos);
}

TEST_F(CallbackTest, EvokeWaitsWhileNothingHappensAndReturnsAsSoonAsSomethingDoes) {
  // Runs one evoke with a timeout in microseconds and returns how many callbacks ran, with the
  // time it took.
  auto elapsedIn = [&](unsigned usec) {
    const auto start = std::chrono::steady_clock::now();
    const unsigned ran = subscriber_->evokeMultipleCallbacks(usec);
    return std::make_pair(ran, std::chrono::steady_clock::now() - start);
  };
  // Nothing to wait for yet, then a subscription with nothing published: both wait.
  EXPECT_GE(elapsedIn(200000).second, 150ms);
  subscribe();
  const auto [ranIdle, idle] = elapsedIn(200000);
  EXPECT_EQ(ranIdle, 0u);
  EXPECT_GE(idle, 150ms);

  // A servant with default values; its discovery should end the long wait below.
  auto servant = quill::createServant(*publisher_, "q", {});
  // A 10 s timeout: returning in under 5 s with one callback shows that evoke returns as soon as
  // there is work, not at its timeout.
  const auto [ran, busy] = elapsedIn(10000000);
  EXPECT_EQ(ran, 1u);
  EXPECT_LT(busy, 5s);
}

TEST_F(CallbackTest, ObjectsAreListedInTheOrderTheyWerePublished) {
  std::vector<DCT::Utils::ManagedPtr<quill::Servant>> servants;
  for (int k = 1; k <= 3; ++k) {
    quill::PublicationStateValues v;
    // attribute2 numbers the objects 1 to 3 in publication order.
    v.attribute2 = k;
    servants.push_back(quill::createServant(*publisher_, "q", v));
  }
  subscribe();
  ASSERT_TRUE(evokeUntilListSize(3));
  int k = 1;
  for (const auto& proxy : callbackInfo_->getDiscoveredSDOlist()) {
    // The list must show them as 1, 2, 3.
    EXPECT_EQ(proxy->getPublicationState()->get_attribute2(), k++);
  }
}

// States are fetched for an object only once someone has asked for one: until then its
// updates wake nobody, and the first ask still gets its latest state, not the one it
// was discovered with.
TEST_F(CallbackTest, AnObjectsUpdatesArriveOnlyOnceItsStateHasBeenAskedFor) {
  quill::PublicationStateValues v;
  v.posX = 1.0;
  auto asked = quill::createServant(*publisher_, "asked", v);
  auto unasked = quill::createServant(*publisher_, "unasked", v);
  subscribe();
  ASSERT_TRUE(evokeUntilListSize(2));
  const auto list = callbackInfo_->getDiscoveredSDOlist();
  // Finds a proxy in the list by object name, or returns an empty ManagedPtr, which the ASSERT
  // below catches.
  const auto proxyNamed = [&](const std::string& name) {
    for (const auto& proxy : list) {
      if (proxy->getObjectName() == name) return proxy;
    }
    return DCT::Utils::ManagedPtr<quill::Proxy>();
  };
  const auto askedProxy = proxyNamed("asked");
  const auto unaskedProxy = proxyNamed("unasked");
  ASSERT_TRUE(askedProxy && unaskedProxy);
  // This call is the first ask for the asked object's state.
  EXPECT_EQ(askedProxy->getPublicationState()->get_posX(), 1.0);

  for (double x : {2.0, 3.0}) {
    v.posX = x;
    // Two updates to the object whose state nobody has asked for yet.
    unasked->publish(v);
  }
  std::this_thread::sleep_for(300ms);  // time enough for delivery
  // Neither update may make evoke run a callback.
  EXPECT_EQ(subscriber_->evokeMultipleCallbacks(200000), 0u) << "an update nobody asked for woke the session";

  // Evokes callbacks until the proxy shows posX x or two seconds have passed.
  const auto evokeUntilPosX = [&](const DCT::Utils::ManagedPtr<quill::Proxy>& proxy, double x) {
    // Evokes in 10 ms steps and returns the last posX read, so a failed wait shows the value that
    // arrived instead of x.
    const auto deadline = std::chrono::steady_clock::now() + 2s;
    while (proxy->getPublicationState()->get_posX() != x && std::chrono::steady_clock::now() < deadline) {
      subscriber_->evokeMultipleCallbacks(10000);
    }
    return proxy->getPublicationState()->get_posX();
  };
  v.posX = 4.0;
  asked->publish(v);
  EXPECT_EQ(evokeUntilPosX(askedProxy, 4.0), 4.0);
  // Reading the unasked object's state here is its first ask, and it gives 3.0, its latest, not
  // the 1.0 it was discovered with.
  EXPECT_EQ(unaskedProxy->getPublicationState()->get_posX(), 3.0);

  // Asked for now, its later states are delivered as well.
  v.posX = 5.0;
  unasked->publish(v);
  // After that ask, its next update reaches the proxy through evoke.
  EXPECT_EQ(evokeUntilPosX(unaskedProxy, 5.0), 5.0);
}

}  // namespace
