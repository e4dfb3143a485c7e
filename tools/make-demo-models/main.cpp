// Writes the demo scene's models: make-demo-models <output directory> [--cells N]
// [--format osgb|osgt]. With a small --cells it makes quick test terrains.
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "tools/make-demo-models/demomodels.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: make-demo-models <output directory> [--cells N] [--format osgb|osgt]\n";
    return 2;
  }
  const std::filesystem::path directory(argv[1]);
  demomodels::TerrainShape shape;
  std::string format = "osgb";
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--cells") {
      shape.cellsPerSide = std::atoi(argv[i + 1]);
    } else if (option == "--format") {
      format = argv[i + 1];
    } else {
      std::cerr << "unknown option " << option << "\n";
      return 2;
    }
  }
  if (shape.cellsPerSide < 1) {
    std::cerr << "--cells needs a positive number\n";
    return 2;
  }

  std::filesystem::create_directories(directory);
  const std::string terrainFile = (directory / ("terrain." + format)).string();
  const std::string vehicleFile = (directory / ("vehicle." + format)).string();
  if (!demomodels::writeModel(*demomodels::makeTerrain(shape), terrainFile) ||
      !demomodels::writeModel(*demomodels::makeVehicle(), vehicleFile)) {
    std::cerr << "could not write the models into " << directory << "\n";
    return 1;
  }
  std::cout << "wrote " << terrainFile << " (" << 2L * shape.cellsPerSide * shape.cellsPerSide
            << " ground triangles) and " << vehicleFile << "\n";
  return 0;
}
