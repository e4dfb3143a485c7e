// make-demo-models: writes the demo scene's models (a terrain and a small vehicle)
// into a directory. With a small --cells it makes quick test terrains.
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "platform/text/cnumber.h"
#include "tools/make-demo-models/demomodels.h"

namespace {

constexpr int kWritten = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

// 2048 cells a side are 8 million triangles, some hundreds of megabytes while they are
// built; far beyond that the machine runs out of memory.
constexpr long long kMaxCells = 2048;

void usage(std::ostream& out) {
  out << "Usage: make-demo-models [--cells N] [--format osgb|osgt] DIRECTORY\n"
         "Writes the demo terrain (hills and a north-south valley, coloured by height, towers\n"
         "marking the directions: red north, blue east, yellow south, magenta west) as\n"
         "DIRECTORY/terrain.FORMAT and a small vehicle as DIRECTORY/vehicle.FORMAT, creating\n"
         "DIRECTORY if needed. A failed run leaves nothing behind.\n"
         "\n"
         "Options:\n"
         "  --cells N        terrain cells a side, 1 to " << kMaxCells << " (256); two triangles each\n"
         "  --format FORMAT  osgb (binary, default) or osgt (text)\n"
         "  -h, --help       show this text\n"
         "\n"
         "Exit status: 0 after writing both models; 1 when they cannot be written; 2 for a wrong\n"
         "command line.\n";
}

int refuse(const std::string& message) {
  std::cerr << "make-demo-models: " << message << " (see --help)\n";
  return kUsage;
}

// The outermost directory of path that does not exist yet (empty when it all exists):
// removing it undoes what create_directories made.
std::filesystem::path firstMissing(const std::filesystem::path& path) {
  std::filesystem::path missing;
  for (std::filesystem::path p = std::filesystem::absolute(path); !p.empty() && !std::filesystem::exists(p);
       p = p.parent_path()) {
    missing = p;
    if (p == p.parent_path()) break;
  }
  return missing;
}

}  // namespace

int main(int argc, char** argv) {
  demomodels::TerrainShape shape;
  std::string format = "osgb";
  std::vector<std::string> directories;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      usage(std::cout);
      return kWritten;
    }
    if (arg == "--cells" || arg == "--format") {
      if (i + 1 >= argc) return refuse("option '" + arg + "' needs a value");
      const std::string value = argv[++i];
      if (arg == "--cells") {
        long long cells = 0;
        if (!platform::text::parseIntegerC(value, cells) || cells < 1 || cells > kMaxCells) {
          return refuse("--cells takes a whole number from 1 to " + std::to_string(kMaxCells) + ", not '" + value +
                        "'");
        }
        shape.cellsPerSide = static_cast<int>(cells);
      } else if (value == "osgb" || value == "osgt") {
        format = value;
      } else {
        return refuse("--format takes osgb or osgt, not '" + value + "'");
      }
      continue;
    }
    if (arg.size() > 1 && arg[0] == '-') return refuse("unknown option '" + arg + "'");
    directories.push_back(arg);
  }
  if (directories.size() != 1) return refuse("give one output directory");

  const std::filesystem::path directory(directories.front());
  const std::filesystem::path created = firstMissing(directory);
  std::error_code error;
  std::filesystem::create_directories(directory, error);
  if (error) {
    std::cerr << "make-demo-models: cannot create " << directory << ": " << error.message() << "\n";
    return kFailed;
  }
  const std::string terrainFile = (directory / ("terrain." + format)).string();
  const std::string vehicleFile = (directory / ("vehicle." + format)).string();
  if (!demomodels::writeModel(*demomodels::makeTerrain(shape), terrainFile) ||
      !demomodels::writeModel(*demomodels::makeVehicle(), vehicleFile)) {
    std::cerr << "make-demo-models: could not write the models into " << directory << "\n";
    // Half a scene is worse than none: a later run would find one model and not the other.
    if (!created.empty()) {
      std::filesystem::remove_all(created, error);
    } else {
      std::filesystem::remove(terrainFile, error);
      std::filesystem::remove(vehicleFile, error);
    }
    return kFailed;
  }
  std::cout << "wrote " << terrainFile << " (" << 2L * shape.cellsPerSide * shape.cellsPerSide
            << " ground triangles) and " << vehicleFile << "\n";
  return kWritten;
}
