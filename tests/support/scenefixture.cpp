/*
 * Builds throwaway scene directories. A per-process directory is emptied and recreated, and a
 * terrain and a vehicle model are written into it. Lumorraconfig.xml then names them, with zero
 * offsets and a loopback multicast address. Each writer throws std::runtime_error when its output
 * could not be written.
 */
#include "tests/support/scenefixture.h"

#include <fstream>
#include <stdexcept>
#include <unistd.h>

#include "tools/make-demo-models/demomodels.h"

namespace fs = std::filesystem;

namespace scenetest {

fs::path makeWorkDirectory(const std::string& name) {
  const fs::path directory = fs::current_path() / "scenethread-work" / (name + "-" + std::to_string(::getpid()));
  // Removing first clears whatever an earlier process with the same pid left there, so every run
  // starts empty.
  fs::remove_all(directory);
  fs::create_directories(directory);
  return directory;
}

void writeSceneConfig(const fs::path& directory, const SceneFiles& files) {
  std::ofstream out(directory / "Lumorraconfig.xml");
  out << "<VAVID>\n";
  out << "  <terrainfile>" << files.terrainFile << "</terrainfile>\n";
  out << "  <vehiclefile>" << files.vehicleFile << "</vehiclefile>\n";
  out << "  <xoffset>0</xoffset>\n  <yoffset>0</yoffset>\n  <zoffset>0</zoffset>\n";
  out << "  <multicast_address>127.0.0.1</multicast_address>\n";
  for (const std::string& path : files.modelPaths) out << "  <modelpath><path>" << path << "</path></modelpath>\n";
  out << "</VAVID>\n";
  // Checked once after the last write: any failed write leaves the stream failed, so this single
  // test covers them all.
  if (!out) throw std::runtime_error("could not write the scene configuration");
}

void writeTerrain(const fs::path& file) {
  demomodels::TerrainShape shape;
  shape.cellsPerSide = 6;
  shape.size = 120.0;
  shape.landmarks = false;
  if (!demomodels::writeModel(*demomodels::makeTerrain(shape), file.string())) {
    throw std::runtime_error("could not write " + file.string());
  }
}

void writeVehicle(const fs::path& file) {
  if (!demomodels::writeModel(*demomodels::makeVehicle(), file.string())) {
    throw std::runtime_error("could not write " + file.string());
  }
}

fs::path makeSceneDirectory(const std::string& name) {
  const fs::path directory = makeWorkDirectory(name);
  writeTerrain(directory / "terrain.osgt");
  writeVehicle(directory / "vehicle.osgt");
  // The model files are named relative to the directory, and the directory itself is the only
  // model path.
  writeSceneConfig(directory, {"terrain.osgt", "vehicle.osgt", {directory.string()}});
  return directory;
}

}  // namespace scenetest
