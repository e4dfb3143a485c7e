#include "config/sceneconfig.h"

#include <optional>
#include <string>

#include "config/xmlparser.h"
#include "platform/text/cnumber.h"
#include "platform/ui/messagebox.h"

SceneConfigRecord SceneConfig;
DataFilePathList dataFilePaths;

namespace {

constexpr const char* kSceneConfigFile = "Lumorraconfig.xml";

// The first text of the first child named element, if there is one.
std::optional<std::string> firstText(const XmlNodeRef& parent, const char* element) {
  const XmlNodeRef child = parent.child(element);
  const char* text = child.text(0);
  if (text == nullptr) return std::nullopt;
  return std::string(text);
}

// Without the model files or the stream's destination the scene cannot run, so the
// file is refused; the scene thread then ends as it does when the models cannot be read.
bool refuse(const char* element) {
  platform::showMessageBox(std::string("The element '") + element + "' is missing or has no text in file '" +
                               kSceneConfigFile + "'.",
                           "Error!");
  return false;
}

double offset(const XmlNodeRef& root, const char* element) {
  const auto text = firstText(root, element);
  return text ? platform::text::atofC(text->c_str()) : 0.0;
}

}  // namespace

bool readSceneConfig() {
  const XmlNodeRef root = loadXmlFileOrExit(kSceneConfigFile, "VAVID");

  const auto terrainFile = firstText(root, "terrainfile");
  if (!terrainFile) return refuse("terrainfile");
  SceneConfig.terrainFile = *terrainFile;

  const auto vehicleFile = firstText(root, "vehiclefile");
  if (!vehicleFile) return refuse("vehiclefile");
  SceneConfig.vehicleFile = *vehicleFile;

  SceneConfig.offsetX = offset(root, "xoffset");
  SceneConfig.offsetY = offset(root, "yoffset");
  SceneConfig.offsetZ = offset(root, "zoffset");

  const auto multicastAddress = firstText(root, "multicast_address");
  if (!multicastAddress) return refuse("multicast_address");
  SceneConfig.multicastAddress = *multicastAddress;

  const int modelPathCount = root.childCount("modelpath");
  int iterator = 0;
  for (int i = 0; i < modelPathCount; ++i) {
    const XmlNodeRef modelPath = root.child("modelpath", &iterator);
    // A modelpath without a path names no directory; there is nothing to add.
    if (auto directory = firstText(modelPath, "path")) dataFilePaths.push_back(std::move(*directory));
  }
  return true;
}
