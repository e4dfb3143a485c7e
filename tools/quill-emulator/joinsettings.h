#pragma once
// Where the emulator publishes: the execution manager's endpoint, the execution and
// the session, from the command line and a config.txt.

#include <string>

class MiddlewareConfig;

struct JoinSettings {
  std::string endpoint;
  std::string execution;
  std::string session;
};

inline constexpr const char* kDefaultEmulatorSession = "quill-emulator";

// Fills in what the command line left empty from the configuration file, when one was
// read (file may be null); a session named nowhere is kDefaultEmulatorSession.
JoinSettings completeJoinSettings(JoinSettings fromCommandLine, const MiddlewareConfig* file);
