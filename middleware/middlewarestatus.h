#pragma once
// Where the middleware thread stands, for the operator: not joined, joining, joined
// (which execution, at which endpoint), join failed (why), resigned, or left after a
// failure while polling. Written by the middleware thread at a few points, read by the
// dialog; any thread may read it at any time.

#include <cstddef>
#include <string>

class MiddlewareConfig;

enum class MiddlewareState { NotJoined, Joining, Joined, JoinFailed, Resigned, Left };

struct MiddlewareStatus {
  MiddlewareState state = MiddlewareState::NotJoined;
  std::string execution;
  std::string endpoint;
  std::string cause;  // why the join failed or the thread left
  // What a joined thread follows: the object named in the setting (empty: every object,
  // the last one wins), how many objects the execution had at the last change and how
  // many of them carried that name.
  std::string followObject;
  std::size_t objects = 0;
  std::size_t namesakes = 0;
};

// A copy of the latest status.
MiddlewareStatus middlewareStatus();
void setMiddlewareStatus(MiddlewareStatus status);

// The status in words, on one line: "Not joined", "Joining LumorraDemo at
// iiop://127.0.0.1:17200", "Joined LumorraDemo at ...", "Join failed: <cause>",
// "Resigned from LumorraDemo", "Left LumorraDemo: <cause>".
std::string describeMiddlewareStatus(const MiddlewareStatus& status);

// What a joined thread follows, in words: "Following Quill2 (3 objects)", "Quill2 not in
// the execution"; empty when it follows no object by name or is not joined.
std::string describeFollowing(const MiddlewareStatus& status);

// Both of the above in one line, joined by "; " when there is something followed: what
// the dialog's second pane and lumorra-scene show of the middleware.
std::string describeMiddlewareAndFollowing(const MiddlewareStatus& status);

// The steps of one middleware thread, taking execution and endpoint from its
// configuration.
void noteJoining(const MiddlewareConfig& config);
void noteJoined(const MiddlewareConfig& config);
// Returns the cause as it is shown: the problems with the configuration file, if any,
// then the middleware's own reason.
std::string noteJoinFailed(const MiddlewareConfig& config, const std::string& reason);
// resigned: "Resign TENA" ended the thread; otherwise EXIT did, and the program ends.
void noteLeft(const MiddlewareConfig& config, bool resigned);
void noteLost(const MiddlewareConfig& config, const std::string& reason);
// The objects in the execution and how many carry the followed name, when that changed.
void noteObjects(std::size_t objects, std::size_t namesakes);
