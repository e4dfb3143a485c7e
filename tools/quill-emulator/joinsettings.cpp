/*
 * Each of the three settings keeps a non-empty command-line value and otherwise takes the file's
 * value. Only the session then falls back to kDefaultEmulatorSession.
 */
#include "tools/quill-emulator/joinsettings.h"

#include "config/middlewareconfig.h"

JoinSettings completeJoinSettings(JoinSettings settings, const MiddlewareConfig* file) {
  if (file != nullptr) {
    if (settings.endpoint.empty()) settings.endpoint = file->getORBdefaultInitRef();
    if (settings.execution.empty()) settings.execution = file->getExecutionName();
    if (settings.session.empty()) settings.session = file->getSessionName();
  }
  if (settings.session.empty()) settings.session = kDefaultEmulatorSession;
  return settings;
}
