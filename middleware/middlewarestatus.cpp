/*
 * Keeps one process-wide MiddlewareStatus behind a mutex and turns it into the operator's one-line
 * text. The note functions build a fresh status from the configuration and replace the stored one
 * whole, which resets objects and namesakes to 0; noteObjects alone changes those two counts in
 * place. Readers get a copy taken under the same lock, so they never see a half-written status.
 */
#include "middleware/middlewarestatus.h"

#include <mutex>
#include <utility>

#include "config/middlewareconfig.h"

namespace {

std::mutex statusMutex;
MiddlewareStatus currentStatus;

// Fields are filled in declaration order; objects and namesakes stay 0 until noteObjects sets
// them.
MiddlewareStatus statusOf(MiddlewareState state, const MiddlewareConfig& config, std::string cause = {}) {
  return MiddlewareStatus{state,       config.getExecutionName(), config.getORBdefaultInitRef(), std::move(cause),
                          config.followObject};
}

// A count of 1 gives "1 object"; 0 or 3 give "0 objects" or "3 objects".
std::string objectsText(std::size_t n) { return std::to_string(n) + (n == 1 ? " object" : " objects"); }

// The execution as the operator named it; a blank name would leave the sentence with a hole.
std::string executionText(const MiddlewareStatus& status) {
  return status.execution.empty() ? std::string("the execution") : status.execution;
}

std::string endpointText(const MiddlewareStatus& status) {
  return status.endpoint.empty() ? std::string("no endpoint") : status.endpoint;
}

}  // namespace

MiddlewareStatus middlewareStatus() {
  std::lock_guard lock(statusMutex);
  return currentStatus;
}

void setMiddlewareStatus(MiddlewareStatus status) {
  std::lock_guard lock(statusMutex);
  currentStatus = std::move(status);
}

std::string describeMiddlewareStatus(const MiddlewareStatus& status) {
  switch (status.state) {
    case MiddlewareState::NotJoined:
      return "Not joined";
    case MiddlewareState::Joining:
      return "Joining " + executionText(status) + " at " + endpointText(status);
    case MiddlewareState::Joined:
      return "Joined " + executionText(status) + " at " + endpointText(status);
    case MiddlewareState::JoinFailed:
      return "Join failed: " + status.cause;
    case MiddlewareState::Resigned:
      return "Resigned from " + executionText(status);
    case MiddlewareState::Left:
      return "Left " + executionText(status) + (status.cause.empty() ? "" : ": " + status.cause);
  }
  // Reached only for a value outside the six enumerators.
  return "";
}

std::string describeFollowing(const MiddlewareStatus& status) {
  if (status.state != MiddlewareState::Joined || status.followObject.empty()) return "";
  const std::string& name = status.followObject;
  // Also shown right after noteJoined, which resets namesakes to 0 until the first noteObjects
  // call.
  if (status.namesakes == 0) return name + " not in the execution";
  if (status.namesakes == 1) return "Following " + name + " (" + objectsText(status.objects) + ")";
  // Quill2 with 3 objects, 2 of them named so, gives "Following Quill2 (3 objects, 2 of them named
  // Quill2: the last discovered)".
  return "Following " + name + " (" + objectsText(status.objects) + ", " + std::to_string(status.namesakes) +
         " of them named " + name + ": the last discovered)";
}

std::string describeMiddlewareAndFollowing(const MiddlewareStatus& status) {
  const std::string following = describeFollowing(status);
  return describeMiddlewareStatus(status) + (following.empty() ? "" : "; " + following);
}

void noteJoining(const MiddlewareConfig& config) { setMiddlewareStatus(statusOf(MiddlewareState::Joining, config)); }

void noteJoined(const MiddlewareConfig& config) { setMiddlewareStatus(statusOf(MiddlewareState::Joined, config)); }

std::string noteJoinFailed(const MiddlewareConfig& config, const std::string& reason) {
  std::string cause;
  // Problems "a" and "b" with reason "r" give "a; b; r"; with no problems the cause is the reason
  // alone.
  for (const std::string& problem : config.problems()) cause += problem + "; ";
  cause += reason;
  setMiddlewareStatus(statusOf(MiddlewareState::JoinFailed, config, cause));
  return cause;
}

void noteLeft(const MiddlewareConfig& config, bool resigned) {
  // A Left status set here carries no cause, so describeMiddlewareStatus prints just "Left
  // <execution>".
  setMiddlewareStatus(resigned ? statusOf(MiddlewareState::Resigned, config) : statusOf(MiddlewareState::Left, config));
}

void noteLost(const MiddlewareConfig& config, const std::string& reason) {
  setMiddlewareStatus(statusOf(MiddlewareState::Left, config, reason));
}

// Keeps the state, names and cause; only the two counts change.
void noteObjects(std::size_t objects, std::size_t namesakes) {
  std::lock_guard lock(statusMutex);
  currentStatus.objects = objects;
  currentStatus.namesakes = namesakes;
}
