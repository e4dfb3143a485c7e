/*
 * Keeps one DDS domain per domain id in a process-wide registry counted by users, and builds
 * participants and sessions on it. Domain::acquire creates the domain on first use from the
 * transport's configuration, with tracing added when asked, and hands out shared pointers whose
 * deleter is Domain::release; both run under the registry lock, and the domain is deleted when its
 * count falls to zero. A Participant holds such a pointer, and its destructor body runs before
 * that member is destroyed, so the domain outlives the participant. SessionCore creates its
 * entities in the execution's partition and runs the callbacks of sources registered through
 * addSource.
 */
#include "platform/tena/ddscore.h"

#include <cstdlib>
#include <map>
#include <unistd.h>

#include "platform/tena/middleware.h"

namespace TENA::Middleware::detail {
namespace {

// config is the transport configuration without tracing, compared on later acquires of the same
// id; users counts acquires not yet released.
struct DomainEntry {
  std::string config;
  Domain* domain = nullptr;
  int users = 0;
};

std::mutex& registryMutex() {
  static auto* m = new std::mutex;  // outlives late-ending threads
  return *m;
}

std::map<dds_domainid_t, DomainEntry>& registry() {
  static auto* r = new std::map<dds_domainid_t, DomainEntry>;  // outlives late-ending threads
  return *r;
}

// LUMORRA_DDS_TRACE=<directory> writes each domain's configuration and discovery trace
// there, which is how one checks where the transport sends.
std::string withTracing(std::string config, dds_domainid_t id) {
  const char* dir = std::getenv("LUMORRA_DDS_TRACE");
  // An unset or empty variable leaves the configuration unchanged.
  if (dir == nullptr || *dir == '\0') return config;
  const std::string tracing = "<Tracing><Verbosity>config</Verbosity><Category>config,discovery</Category>"
                              "<OutputFile>" + std::string(dir) + "/dds-" + std::to_string(getpid()) + "-" +
                              std::to_string(id) + ".log</OutputFile></Tracing>";
  // Inserts the tracing element before the last closing Domain tag; a configuration without that
  // tag would make insert throw std::out_of_range.
  config.insert(config.rfind("</Domain>"), tracing);
  return config;
}

}  // namespace

dds_entity_t checked(dds_entity_t rc, const char* what) {
  // Only negative codes are errors; zero and positive values, entity handles included, are
  // returned unchanged.
  if (rc < 0) throw Exception(std::string(what) + " failed: " + dds_strretcode(rc));
  return rc;
}

std::shared_ptr<Domain> Domain::acquire(const Endpoint& endpoint, const TransportPlan& transport) {
  const dds_domainid_t id = domainIdFor(endpoint);
  const std::string config = transportConfig(transport);
  std::lock_guard lock(registryMutex());
  // operator[] creates an empty entry with users 0 for a new id, so the first acquirer takes the
  // creating branch.
  auto& entry = registry()[id];
  if (entry.users == 0) {
    const dds_entity_t handle = dds_create_domain(id, withTracing(config, id).c_str());
    if (handle < 0) {
      // Removes the empty entry again so that a later acquire retries creation instead of finding
      // a null domain.
      registry().erase(id);
      throw Exception("cannot set up the transport for " + endpoint.text + ": " + dds_strretcode(handle));
    }
    entry.config = config;
    entry.domain = new Domain(id, handle);
  } else if (entry.config != config) {
    throw Exception("the endpoint " + endpoint.text +
                    " needs a transport that another execution in this process already uses differently");
  }
  ++entry.users;
  // Each returned pointer carries release as its deleter, so each acquire is undone by one release
  // when its last copy goes.
  return std::shared_ptr<Domain>(entry.domain, &Domain::release);
}

void Domain::release(Domain* domain) {
  std::lock_guard lock(registryMutex());
  const auto entry = registry().find(domain->id_);
  // An unknown id or remaining users leave the domain in place.
  if (entry == registry().end() || --entry->second.users > 0) return;
  registry().erase(entry);
  // The DDS domain and the object go while the lock is still held, so a concurrent acquire finds
  // either the live domain or no entry.
  dds_delete(domain->handle_);
  delete domain;
}

Participant::Participant(const Endpoint& endpoint, const TransportPlan& transport)
    : domain(Domain::acquire(endpoint, transport)) {
  // domain is initialised before this body runs, so the participant joins a domain already
  // configured for this endpoint.
  handle = checked(dds_create_participant(domain->id(), nullptr, nullptr), "creating a participant");
}

Participant::~Participant() { dds_delete(handle); }

SessionCore::SessionCore(std::shared_ptr<ExecutionCore> exec, std::string sessionName)
    : execution(std::move(exec)), name(std::move(sessionName)) {
  const dds_entity_t participant = execution->participant->handle;
  dds_qos_t* qos = dds_create_qos();
  // Subscriber and publisher share the execution's partition, so their readers and writers match
  // only entities of the same execution.
  const char* partition = execution->partition.c_str();
  dds_qset_partition(qos, 1, &partition);
  subscriber = dds_create_subscriber(participant, qos, nullptr);
  publisher = dds_create_publisher(participant, qos, nullptr);
  dds_delete_qos(qos);
  waitset = dds_create_waitset(participant);
  // A waitset with nothing attached returns at once; this never-triggered condition
  // keeps a session without subscriptions waiting instead of spinning.
  idle = dds_create_guardcondition(participant);
  // When idle or waitset failed, attached is an error too, so the loop below reports a failure
  // without attempting the attach.
  const dds_return_t attached = idle > 0 && waitset > 0 ? dds_waitset_attach(waitset, idle, 0) : DDS_RETCODE_ERROR;
  // The first negative code deletes every entity created so far and is thrown through checked,
  // which always throws for it, so the loop stops there.
  for (dds_return_t rc : {subscriber, publisher, waitset, idle, attached}) {
    if (rc >= 0) continue;
    for (dds_entity_t e : {waitset, idle, publisher, subscriber}) {
      if (e > 0) dds_delete(e);
    }
    checked(rc, "creating a session");
  }
}

SessionCore::~SessionCore() {
  dds_delete(waitset);
  dds_delete(idle);
  dds_delete(subscriber);
  dds_delete(publisher);
}

// A failing attach throws before the source is stored, so it never joins sources_.
void SessionCore::addSource(CallbackSource source) {
  for (const dds_entity_t condition : source.conditions) {
    checked(dds_waitset_attach(waitset, condition, 0), "attaching a subscription");
  }
  std::lock_guard lock(mutex_);
  sources_.push_back(std::move(source));
}

unsigned SessionCore::deliverAll() const {
  // The count is taken once: sources added while delivering wait for the next call.
  std::size_t count = 0;
  {
    std::lock_guard lock(mutex_);
    count = sources_.size();
  }
  unsigned ran = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const CallbackSource* source = nullptr;
    {
      std::lock_guard lock(mutex_);
      // Only the address is taken under the lock; push_back on a deque keeps existing elements in
      // place, so it stays valid while deliver runs unlocked.
      source = &sources_[i];
    }
    // deliver runs without mutex_ held, so a callback may call addSource without deadlocking.
    ran += source->deliver();
  }
  return ran;
}

dds_qos_t* createStateQos() {
  dds_qos_t* qos = dds_create_qos();
  // Reliable writes that may block up to 1 s, transient-local durability for late readers, and one
  // kept sample per instance.
  dds_qset_reliability(qos, DDS_RELIABILITY_RELIABLE, DDS_SECS(1));
  dds_qset_durability(qos, DDS_DURABILITY_TRANSIENT_LOCAL);
  dds_qset_history(qos, DDS_HISTORY_KEEP_LAST, 1);
  dds_qset_liveliness(qos, DDS_LIVELINESS_AUTOMATIC, kLivelinessLease);
  return qos;
}

}  // namespace TENA::Middleware::detail
