#pragma once
// Where the model library finds a model file, and how to say where it looked: for
// checking a configuration before the scene runs and for explaining a failed load.

#include <string>

#include <osgDB/Callbacks>

// The model library's own search list, as it was when first asked here (before a scene
// run has installed its configured directories in the library).
const osgDB::FilePathList& libraryModelSearchPath();

// The library's own list followed by the configured directories: the list the scene
// loads its models along.
osgDB::FilePathList modelSearchPath(const osgDB::FilePathList& configuredDirectories);

// The file the model library would open for this name when searching the given list
// (the name as given, relative to the working directory, comes first); empty when it
// finds none.
std::string findModelFile(const std::string& fileName, const osgDB::FilePathList& searchPath);

// Whether the model library has a reader for the file's extension.
bool modelFormatReadable(const std::string& fileName);

// "the working directory, dir1, dir2": where a relative model name is looked for.
std::string describeModelSearchPath(const osgDB::FilePathList& searchPath);

// One line on why a model could not be loaded, for example "terrain model
// 'terrain.osgb' not found" or "vehicle model 'quill.xyz' found as models/quill.xyz but
// not readable (no reader for .xyz files)". role names the model ("terrain").
std::string describeModelProblem(const std::string& role, const std::string& fileName,
                                 const osgDB::FilePathList& searchPath);
