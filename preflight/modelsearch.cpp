/*
 * Finds model files the way the model library does, and words where it looked and why a model
 * fails. libraryModelSearchPath freezes the library's own list on its first call, modelSearchPath
 * appends the configured directories to that frozen copy, and findModelFile hands the combined
 * list to the library's lookup. describeModelProblem runs that lookup and then the reader check to
 * pick one of three messages.
 */
#include "preflight/modelsearch.h"

#include <osg/ref_ptr>
#include <osgDB/FileNameUtils>
#include <osgDB/FileUtils>
#include <osgDB/Options>
#include <osgDB/Registry>

const osgDB::FilePathList& libraryModelSearchPath() {
  // Copied once, on the first call; later changes to the library's list, such as a scene run
  // installing its configured directories, are not seen here.
  static const osgDB::FilePathList list = osgDB::Registry::instance()->getDataFilePathList();
  return list;
}

osgDB::FilePathList modelSearchPath(const osgDB::FilePathList& configuredDirectories) {
  osgDB::FilePathList list = libraryModelSearchPath();
  list.insert(list.end(), configuredDirectories.begin(), configuredDirectories.end());
  return list;
}

std::string findModelFile(const std::string& fileName, const osgDB::FilePathList& searchPath) {
  // An empty name counts as not found without asking the library.
  if (fileName.empty()) return "";
  // The library's own lookup, with the list handed over in options rather than installed
  // in the library, which the scene thread owns.
  osg::ref_ptr<osgDB::Options> options = new osgDB::Options;
  options->getDatabasePathList() = searchPath;
  return osgDB::findDataFile(fileName, options.get());
}

bool modelFormatReadable(const std::string& fileName) {
  // A name without an extension, such as "terrain", gives an empty extension and so false without
  // a reader lookup.
  const std::string extension = osgDB::getLowerCaseFileExtension(fileName);
  return !extension.empty() && osgDB::Registry::instance()->getReaderWriterForExtension(extension) != nullptr;
}

std::string describeModelSearchPath(const osgDB::FilePathList& searchPath) {
  std::string text = "the working directory";
  for (const std::string& directory : searchPath) text += ", " + directory;
  return text;
}

std::string describeModelProblem(const std::string& role, const std::string& fileName,
                                 const osgDB::FilePathList& searchPath) {
  const std::string model = role + " model '" + fileName + "'";
  const std::string found = findModelFile(fileName, searchPath);
  if (found.empty()) return model + " not found";
  if (!modelFormatReadable(fileName)) {
    return model + " found as " + found + " but not readable (no reader for ." +
           osgDB::getLowerCaseFileExtension(fileName) + " files)";
  }
  return model + " found as " + found + " but not readable";
}
