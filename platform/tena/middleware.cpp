/*
 * Turns start options into a Configuration and joins an execution over DDS. Runtime::joinExecution
 * fills an ExecutionCore with the parsed endpoint, a transport plan and a participant, then blocks
 * in awaitExecutionManager until a manager at that endpoint announces the requested name; the
 * announced partition goes into the core. Execution and Session hold their cores through
 * shared_ptr, and each SessionCore is built from its execution's core.
 * Session::evokeMultipleCallbacks waits on the session's waitset and runs deliveries on the
 * calling thread.
 */
#include "platform/tena/middleware.h"

#include <chrono>
#include <cstdio>
#include <set>
#include <string_view>

#include "platform/tena/announcements.h"
#include "platform/tena/ddscore.h"
#include "platform/tena/executionidentity.h"

namespace TENA::Middleware {
namespace {

// Takes "-name value" out of argv when name is one we know; reports whether it did.
bool takeOption(int& argc, char* argv[], int i, std::string_view name, std::string& value) {
  // The caller's loop guarantees argv[i] is not null here.
  if (name != argv[i]) return false;
  if (i + 1 >= argc || argv[i + 1] == nullptr) throw Exception(std::string(name) + " needs a value");
  value = argv[i + 1];
  if (value.empty()) throw Exception("empty " + std::string(name));
  // Shifts the rest down by two, including argv[argc] when it exists: with argc 5 and i 1,
  // argv[1..3] become argv[3..5], so the terminating null lands at argv[3] and argc drops to 3.
  for (int j = i; j + 2 <= argc; ++j) argv[j] = argv[j + 2];
  argc -= 2;
  return true;
}

}  // namespace

Configuration::Configuration(int& argc, char* argv[], const std::string& configurationFile,
                             const std::string& applicationName)
    : configurationFile_(configurationFile), applicationName_(applicationName) {
  std::string listenEndpoints;
  int i = 0;
  while (i < argc && argv[i] != nullptr) {
    if (takeOption(argc, argv, i, "-ORBdefaultInitRef", orbDefaultInitRef_) ||
        takeOption(argc, argv, i, "-executionName", executionName_) ||
        takeOption(argc, argv, i, "-sessionName", sessionName_) ||
        takeOption(argc, argv, i, "-ORBlistenEndpoints", listenEndpoints)) {
      // i stays put: the entry that followed the option now sits at i.
      continue;
    }
    ++i;
  }
  if (orbDefaultInitRef_.empty()) throw Exception("no -ORBdefaultInitRef given: no execution manager endpoint");
  detail::parseEndpoint(orbDefaultInitRef_);  // malformed references fail here, not at the join
}

Runtime::Runtime(const Configuration& configuration) : orbDefaultInitRef_(configuration.orbDefaultInitRef()) {}

DCT::Utils::SmartPtr<Runtime> init(const Configuration& configuration) {
  return DCT::Utils::SmartPtr<Runtime>(new Runtime(configuration));
}

namespace {

// Waits until a live execution manager at the endpoint announces the execution and
// returns the partition of its objects; throws when the time is up, naming what it
// tried and what it found instead.
std::string awaitExecutionManager(const detail::ExecutionCore& core) {
  using namespace detail;
  // Only announcements tied to this endpoint are read, so the wait below wakes for them alone.
  const AnnouncementReader announcements(core.participant->handle, core.endpoint,
                                         "waiting for the execution manager");

  const auto ownAddresses = networkAddresses(upIPv4Interfaces());
  std::set<std::string> othersServed;  // by the manager at the endpoint
  std::set<std::string> elsewhere;     // by managers at the same port on other hosts
  // With joinTimeoutSeconds at 3.0 the deadline is three seconds from now, converted from double
  // seconds to the clock's own ticks.
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                            std::chrono::duration<double>(Runtime::joinTimeoutSeconds));
  // Live announcements are scanned once before any waiting, so a manager that is already known
  // answers at once. The loop ends when waitUntil reports the deadline has passed.
  do {
    // Reset on each pass, while othersServed and elsewhere keep collecting across passes for the
    // error message.
    std::string served;
    announcements.forEachLive([&](const LumorraDds_ExecutionAnnouncement& a) {
      const auto addresses = splitAddresses(a.servedAddresses);
      if (!managerIsAtEndpoint(core.endpoint, addresses, ownAddresses)) {
        elsewhere.insert("\"" + std::string(a.executionName) + "\" at " + joinAddresses(addresses));
      } else if (core.name == a.executionName) {
        // Two managers here serving one name from different addresses is a
        // misconfiguration; of those seen, every joiner takes the same one.
        if (served.empty() || served > a.executionPartition) served = a.executionPartition;
      } else {
        othersServed.insert(a.executionName);
      }
      return true;
    });
    if (!served.empty()) return served;
  } while (announcements.waitUntil(deadline));

  // For example: unable to join execution "X": no execution manager answered at <endpoint> within
  // 3.0 s.
  std::string message = "unable to join execution \"" + core.name + "\": ";
  if (othersServed.empty()) {
    message += "no execution manager answered at " + core.endpoint.text;
  } else {
    message += "the execution manager at " + core.endpoint.text + " does not serve it (it serves";
    for (const auto& other : othersServed) message += " \"" + other + "\"";
    message += ")";
  }
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, " within %.1f s", Runtime::joinTimeoutSeconds);
  message += seconds;
  // The two differ when the endpoint named a host that resolved to an address, and both are then
  // shown.
  if (core.endpoint.host != core.endpoint.address) {
    message += "; " + core.endpoint.host + " is " + core.endpoint.address + " here";
  }
  message += "; tried " + describeTransport(core.endpoint, core.transport);
  if (!elsewhere.empty()) {
    message += "; managers at port " + std::to_string(core.endpoint.port) + " elsewhere serve";
    for (const auto& other : elsewhere) message += " " + other;
  }
  throw Exception(message);
}

}  // namespace

DCT::Utils::ManagedPtr<Execution> Runtime::joinExecution(const std::string& executionName) {
  if (executionName.empty()) throw Exception("empty execution name");
  auto core = std::make_shared<detail::ExecutionCore>();
  core->endpoint = detail::parseEndpoint(orbDefaultInitRef_);
  core->transport = detail::planTransport(core->endpoint);
  core->name = executionName;
  core->participant = std::make_unique<detail::Participant>(core->endpoint, core->transport);
  // Blocks for up to joinTimeoutSeconds; if this throws, the core and its participant are released
  // with it.
  core->partition = awaitExecutionManager(*core);
  return DCT::Utils::ManagedPtr<Execution>(new Execution(std::move(core)));
}

Execution::Execution(std::shared_ptr<detail::ExecutionCore> core) : core_(std::move(core)) {}
Execution::~Execution() = default;

DCT::Utils::ManagedPtr<Session> Execution::createSession(const std::string& sessionName) {
  if (sessionName.empty()) throw Exception("empty session name");
  return DCT::Utils::ManagedPtr<Session>(new Session(std::make_shared<detail::SessionCore>(core_, sessionName)));
}

const std::string& Execution::getName() const { return core_->name; }
const std::string& Execution::getEndpoint() const { return core_->endpoint.text; }

Session::Session(std::shared_ptr<detail::SessionCore> core) : core_(std::move(core)) {}
Session::~Session() = default;

const std::string& Session::getName() const { return core_->name; }

unsigned Session::evokeMultipleCallbacks(unsigned usec) {
  // A usec of 0 only polls. The microseconds are turned into the nanosecond duration that DDS
  // expects.
  const dds_return_t triggered = dds_waitset_wait(core_->waitset, nullptr, 0, DDS_USECS(static_cast<dds_duration_t>(usec)));
  if (triggered < 0) detail::checked(triggered, "waiting for middleware events");
  // Zero means the wait timed out with no condition triggered.
  if (triggered == 0) return 0;
  // Runs the delivery of each source the session has registered and returns their total count.
  return core_->deliverAll();
}

}  // namespace TENA::Middleware
