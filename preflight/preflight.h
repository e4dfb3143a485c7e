#pragma once
// Checks the working directory's two configuration files before anything relies on
// them: what lumorra-config reports, and what the dialog shows at start-up. Reads the
// files exactly as the scene and middleware threads do, but never shows a box and never
// ends the process.
//
// Every problem is one line that names the file or the setting, for example
// "config.txt not found" or "terrain model 'terrain.osgb' not found".

#include <osgDB/Callbacks>

#include <string>
#include <vector>

#include "config/middlewareconfig.h"
#include "config/sceneconfig.h"

namespace preflight {

struct SceneFileCheck {
  SceneConfigFileContents file;
  osgDB::FilePathList searchPath;  // the library's own directories, then the configured ones
  std::vector<std::string> problems;
  bool xmlError() const { return !file.parsed(); }
};

// Lumorraconfig.xml: parses, names both models and the destination; both models are
// found along the search path by a reader the model library has; the destination
// resolves to an IPv4 address.
SceneFileCheck checkSceneFile();

struct MiddlewareFileCheck {
  MiddlewareConfig config;
  std::vector<std::string> problems;
};

// config.txt: found and read; the endpoint parses and its host resolves; execution and
// session are named; Lumorra's own settings have values they can take. With askManager
// it also joins the execution the way the middleware thread does, which takes up to the
// join's time limit when no manager answers. The reader's own messages go to standard
// output, unless quiet.
MiddlewareFileCheck checkMiddlewareFile(bool askManager, bool quiet = false);

// The address a multicast_address text resolves to as IPv4 (dotted), or empty.
std::string resolveDestination(const std::string& destination);

}  // namespace preflight
