#pragma once
// The execution manager: serves one execution at one endpoint, so that applications
// pointed at that endpoint can join it. Serves from construction until destruction.

#include <memory>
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

}  // namespace TENA::Middleware
