#pragma once
// The scene configuration file Lumorraconfig.xml: model files, offsets, the
// multicast group of the frame stream and the model search directories.

#include <deque>
#include <string>
#include <vector>

#include "config/xmlparser.h"

struct SceneConfigRecord {
  std::string terrainFile;
  std::string vehicleFile;
  double offsetX = 0.0;
  double offsetY = 0.0;
  double offsetZ = 0.0;
  std::string multicastAddress;
};

extern SceneConfigRecord SceneConfig;

// Directories in which the model library searches for model files: the library's
// own list, then the configured model paths in document order. The type is the
// library's own list type (osgDB::FilePathList), spelt out so that reading the
// configuration needs no scene-graph library.
using DataFilePathList = std::deque<std::string>;
extern DataFilePathList dataFilePaths;

inline constexpr const char* kSceneConfigFileName = "Lumorraconfig.xml";

// What a scene configuration file holds, read without a message box and without ending
// the process, for checking the file before the scene runs.
struct SceneConfigFileContents {
  XmlParseResult parse;  // code kXmlNoError when the file was read and parsed cleanly
  std::string parseError;  // the text of the "XML Parsing error" box otherwise
  SceneConfigRecord values;  // fields without an element or a text stay empty or 0.0
  std::vector<std::string> missingElements;  // required elements without text, in reading order
  std::deque<std::string> modelPaths;  // the configured directories, in document order
  bool parsed() const { return parse.code == kXmlNoError; }
};
SceneConfigFileContents readSceneConfigFile(const std::string& fileName = kSceneConfigFileName);

// Reads Lumorraconfig.xml from the working directory into SceneConfig and appends its
// model paths to dataFilePaths. A file that cannot be parsed ends the process with
// status 255 after a message box. Returns false, after a message box, when the file
// lacks a value the scene cannot do without (a model file or the multicast address).
bool readSceneConfig();
