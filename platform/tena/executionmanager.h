#pragma once
// The execution manager: serves one execution at one endpoint, so that applications
// pointed at that endpoint can join it. Serves from construction until destruction.

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace TENA::Middleware {

namespace detail {
struct ExecutionManagerCore;
}

class ExecutionManager {
 public:
  // Throws TENA::Middleware::Exception for a malformed endpoint, an empty name or a
  // transport failure.
  ExecutionManager(const std::string& orbDefaultInitRef, const std::string& executionName);
  ~ExecutionManager();
  ExecutionManager(const ExecutionManager&) = delete;
  ExecutionManager& operator=(const ExecutionManager&) = delete;

  const std::string& getEndpoint() const;
  const std::string& getExecutionName() const;

  // How many other applications' participants this manager currently sees on its
  // domain (joined applications, emulators, other managers).
  int countPeerParticipants() const;

 private:
  std::unique_ptr<detail::ExecutionManagerCore> core_;
};

// A live manager found serving an execution.
struct ServingManager {
  std::string executionName;
  std::string endpoint;   // as that manager was given it
  std::string addresses;  // where it is served
  std::string host;
  int processId = 0;
};

// Looks for a live manager that serves executionName at the endpoint orbDefaultInitRef
// names (the same manager a join there would find), for at most `wait`; returns at once
// when one answers. Throws like the ExecutionManager constructor for a malformed
// endpoint or a transport failure.
std::optional<ServingManager> findServingManager(const std::string& orbDefaultInitRef,
                                                 const std::string& executionName, std::chrono::milliseconds wait);

}  // namespace TENA::Middleware
