#pragma once
// The DDS entities behind executions and sessions, shared by the middleware and the
// object-model code built on it. Not for the program's own code.

#include <dds/dds.h>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/tena/endpoint.h"
#include "platform/tena/transport.h"

namespace TENA::Middleware::detail {

// One DDS domain of this process, configured for its endpoint and shared by every
// participant at endpoints that map to the same domain id. Deleted when the last user
// lets go of it; acquiring and letting go are one step each under the registry's lock,
// so an acquire right after the last release either finds the domain or finds it gone.
class Domain {
 public:
  // Throws when the domain cannot be created or is already in use in this process with
  // a different transport (two hosts whose ports map to the same domain id).
  static std::shared_ptr<Domain> acquire(const Endpoint& endpoint, const TransportPlan& transport);
  Domain(const Domain&) = delete;
  Domain& operator=(const Domain&) = delete;

  dds_domainid_t id() const { return id_; }

 private:
  Domain(dds_domainid_t id, dds_entity_t handle) : id_(id), handle_(handle) {}
  ~Domain() = default;
  static void release(Domain* domain);
  dds_domainid_t id_;
  dds_entity_t handle_;
};

// Creates a participant at the endpoint; the returned core owns it.
struct Participant {
  Participant(const Endpoint& endpoint, const TransportPlan& transport);
  ~Participant();
  Participant(const Participant&) = delete;
  Participant& operator=(const Participant&) = delete;

  std::shared_ptr<Domain> domain;
  dds_entity_t handle = 0;
};

struct ExecutionCore {
  Endpoint endpoint;
  TransportPlan transport;
  std::string name;
  std::string partition;
  std::unique_ptr<Participant> participant;
};

// A source of callbacks: its conditions sit in the session's waitset; deliver() runs
// the callbacks due and returns how many ran.
struct CallbackSource {
  std::vector<dds_entity_t> conditions;
  std::function<unsigned()> deliver;
};

struct SessionCore {
  SessionCore(std::shared_ptr<ExecutionCore> execution, std::string name);
  ~SessionCore();
  SessionCore(const SessionCore&) = delete;
  SessionCore& operator=(const SessionCore&) = delete;

  void addSource(CallbackSource source);
  // Runs the callbacks due at every source there was when it was called; returns how
  // many ran.
  unsigned deliverAll() const;

  std::shared_ptr<ExecutionCore> execution;
  std::string name;
  dds_entity_t subscriber = 0;
  dds_entity_t publisher = 0;
  dds_entity_t waitset = 0;
  dds_entity_t idle = 0;

 private:
  mutable std::mutex mutex_;
  // A deque keeps every source in place while others are added, so that delivery can
  // call one outside the lock without copying the list on every wake-up.
  std::deque<CallbackSource> sources_;
};

// Quality of service of keyed state: every reader gets the latest value of each
// instance at once, also when it comes late, and loses instances whose writer has gone
// quiet for longer than the liveliness lease.
dds_qos_t* createStateQos();
constexpr dds_duration_t kLivelinessLease = DDS_MSECS(1000);

// Throws TENA::Middleware::Exception with the DDS error text when rc is negative.
dds_entity_t checked(dds_entity_t rc, const char* what);

}  // namespace TENA::Middleware::detail
