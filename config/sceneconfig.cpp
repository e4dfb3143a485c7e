#include "config/sceneconfig.h"

#include <optional>
#include <string>

#include "config/xmlparser.h"
#include "platform/text/cnumber.h"
#include "platform/ui/messagebox.h"

SceneConfigRecord SceneConfig;
DataFilePathList dataFilePaths;

namespace {

// The first text of the first child named element, if there is one.
std::optional<std::string> firstText(const XmlNodeRef& parent, const char* element) {
  const XmlNodeRef child = parent.child(element);
  const char* text = child.text(0);
  if (text == nullptr) return std::nullopt;
  return std::string(text);
}

// Without the model files or the stream's destination the scene cannot run, so the
// file is refused; the scene thread then ends as it does when the models cannot be read.
bool refuse(const std::string& element) {
  platform::showMessageBox("The element '" + element + "' is missing or has no text in file '" +
                               kSceneConfigFileName + "'.",
                           "Error!");
  return false;
}

double offset(const XmlNodeRef& root, const char* element) {
  const auto text = firstText(root, element);
  return text ? platform::text::atofC(text->c_str()) : 0.0;
}

// Takes the values out of the VAVID element, in the order the scene reads them.
void takeValues(const XmlNodeRef& root, SceneConfigFileContents& file) {
  auto required = [&](const char* element, std::string& field) {
    if (auto text = firstText(root, element)) {
      field = std::move(*text);
    } else {
      file.missingElements.emplace_back(element);
    }
  };
  required("terrainfile", file.values.terrainFile);
  required("vehiclefile", file.values.vehicleFile);
  file.values.offsetX = offset(root, "xoffset");
  file.values.offsetY = offset(root, "yoffset");
  file.values.offsetZ = offset(root, "zoffset");
  required("multicast_address", file.values.multicastAddress);

  const int modelPathCount = root.childCount("modelpath");
  int iterator = 0;
  for (int i = 0; i < modelPathCount; ++i) {
    const XmlNodeRef modelPath = root.child("modelpath", &iterator);
    // A modelpath without a path names no directory; there is nothing to add.
    if (auto directory = firstText(modelPath, "path")) file.modelPaths.push_back(std::move(*directory));
  }
}

}  // namespace

SceneConfigFileContents readSceneConfigFile(const std::string& fileName) {
  SceneConfigFileContents file;
  const XmlNodeRef root = loadXmlFile(fileName, "VAVID", &file.parse);
  if (!file.parsed()) {
    file.parseError = composeXmlParsingErrorMessage(fileName, "VAVID", file.parse);
    return file;
  }
  takeValues(root, file);
  return file;
}

bool readSceneConfig() {
  const XmlNodeRef root = loadXmlFileOrExit(kSceneConfigFileName, "VAVID");
  SceneConfigFileContents file;
  takeValues(root, file);
  if (!file.missingElements.empty()) return refuse(file.missingElements.front());
  SceneConfig = file.values;
  for (std::string& directory : file.modelPaths) dataFilePaths.push_back(std::move(directory));
  return true;
}
