#pragma once
// The middleware: configuration from start options, the runtime, joining an execution
// and the sessions in which objects are published and subscribed to. Carried over
// Cyclone DDS; nothing of DDS shows in this interface.

#include <memory>
#include <stdexcept>
#include <string>

#include "platform/tena/smartptr.h"

namespace TENA::Middleware {

// Everything the middleware reports as failure.
class Exception : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

namespace detail {
struct ExecutionCore;
struct SessionCore;
}  // namespace detail

// The middleware's start options. Recognised options ("-ORBdefaultInitRef",
// "-executionName", "-sessionName", "-ORBlistenEndpoints", each followed by its value)
// are taken out of argv and argc is lowered accordingly; other entries stay in order.
// Throws at once for an option without a value, an empty value, or a missing or
// malformed -ORBdefaultInitRef.
class Configuration {
 public:
  Configuration(int& argc, char* argv[], const std::string& configurationFile, const std::string& applicationName);

  const std::string& orbDefaultInitRef() const { return orbDefaultInitRef_; }
  const std::string& executionName() const { return executionName_; }
  const std::string& sessionName() const { return sessionName_; }
  const std::string& configurationFile() const { return configurationFile_; }
  const std::string& applicationName() const { return applicationName_; }

 private:
  std::string orbDefaultInitRef_;
  std::string executionName_;
  std::string sessionName_;
  std::string configurationFile_;
  std::string applicationName_;
};

class Execution;
class Session;

class Runtime {
 public:
  explicit Runtime(const Configuration& configuration);

  // Joins the execution of that name served by the execution manager at the configured
  // endpoint. Waits at most joinTimeoutSeconds for the manager; throws if no live
  // manager serves that execution there, saying what was missing and what was tried.
  DCT::Utils::ManagedPtr<Execution> joinExecution(const std::string& executionName);

  const std::string& orbDefaultInitRef() const { return orbDefaultInitRef_; }

  static constexpr double joinTimeoutSeconds = 3.0;

 private:
  std::string orbDefaultInitRef_;
};

DCT::Utils::SmartPtr<Runtime> init(const Configuration& configuration);

class Execution {
 public:
  explicit Execution(std::shared_ptr<detail::ExecutionCore> core);
  ~Execution();
  Execution(const Execution&) = delete;
  Execution& operator=(const Execution&) = delete;

  // Throws for an empty session name.
  DCT::Utils::ManagedPtr<Session> createSession(const std::string& sessionName);

  const std::string& getName() const;
  const std::string& getEndpoint() const;

 private:
  std::shared_ptr<detail::ExecutionCore> core_;
};

class Session {
 public:
  explicit Session(std::shared_ptr<detail::SessionCore> core);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Waits up to usec microseconds for middleware events and runs the callbacks they
  // call for on the calling thread, then returns the number of callbacks run. Returns
  // as soon as events are pending; callbacks never run anywhere else.
  unsigned evokeMultipleCallbacks(unsigned usec);

  const std::string& getName() const;

  // For object-model code built on the middleware.
  const std::shared_ptr<detail::SessionCore>& core() const { return core_; }

 private:
  std::shared_ptr<detail::SessionCore> core_;
};

}  // namespace TENA::Middleware
