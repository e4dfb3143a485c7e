#include "config/sceneconfig.h"

// Placeholder until the configuration reader is built.
SceneConfigRecord SceneConfig;
osgDB::FilePathList dataFilePaths;
bool readSceneConfig() { return false; }
