#pragma once
// Working directories for scene generation runs: a Lumorraconfig.xml and small models,
// and the helpers a test needs to run the scene thread in them.

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace scenetest {

struct SceneFiles {
  std::string terrainFile = "terrain.osgt";
  std::string vehicleFile = "vehicle.osgt";
  std::vector<std::string> modelPaths;  // written as modelpath elements, in this order
};

// A fresh directory under the test's binary directory, unique to this process.
std::filesystem::path makeWorkDirectory(const std::string& name);

void writeSceneConfig(const std::filesystem::path& directory, const SceneFiles& files);
// Small models: a terrain of a few dozen triangles around the origin and a vehicle.
void writeTerrain(const std::filesystem::path& file);
void writeVehicle(const std::filesystem::path& file);

// A directory with models in place and a configuration naming them.
std::filesystem::path makeSceneDirectory(const std::string& name);

// Generous: the first run of a process loads plugins and opens a window under a
// software renderer.
inline constexpr std::chrono::seconds sceneRunTimeout{60};

}  // namespace scenetest
