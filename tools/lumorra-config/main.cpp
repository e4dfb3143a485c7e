// lumorra-config: shows what Lumorra would read from the configuration files in the
// working directory, before anyone relies on it at a test event.
//
// Lumorraconfig.xml is read exactly as the scene thread reads it (a parse error shows
// the same message and ends with status 255; a refused file ends with status 1), then
// config.txt exactly as the middleware thread reads it.

#include <cstddef>
#include <cstdio>
#include <string>

#include "config/middlewareconfig.h"
#include "config/sceneconfig.h"

namespace {

void printText(const char* key, const std::string& value) { std::printf("%s=%s\n", key, value.c_str()); }
void printNumber(const char* key, double value) { std::printf("%s=%f\n", key, value); }

}  // namespace

int main() {
  const std::size_t seededPaths = dataFilePaths.size();
  if (!readSceneConfig()) return 1;

  printText("terrainFile", SceneConfig.terrainFile);
  printText("vehicleFile", SceneConfig.vehicleFile);
  printNumber("offsetX", SceneConfig.offsetX);
  printNumber("offsetY", SceneConfig.offsetY);
  printNumber("offsetZ", SceneConfig.offsetZ);
  printText("multicastAddress", SceneConfig.multicastAddress);
  for (std::size_t i = seededPaths; i < dataFilePaths.size(); ++i) printText("modelpath", dataFilePaths[i]);
  // The reader's own messages go to standard output too; keep them in order.
  std::fflush(stdout);

  MiddlewareConfig config;
  config.setFileName("config.txt");
  config.readFile();
  std::fflush(stdout);

  printText("TENA.ORBdefaultInitRef", config.orbDefaultInitRef);
  printText("TENA.executionName", config.executionName);
  printText("TENA.sessionName", config.sessionName);
  printText("TENA.ORBlistenEndpoints", config.orbListenEndpoints);
  printNumber("TENA.LTP_latitude", config.ltpLatitude);
  printNumber("TENA.LTP_longitude", config.ltpLongitude);
  printNumber("TENA.LTP_azimuth", config.ltpAzimuth);
  printNumber("TENA.LTP_XFalseOrigin", config.ltpXFalseOrigin);
  printNumber("TENA.LTP_YFalseOrigin", config.ltpYFalseOrigin);
  printNumber("TENA.LTP_HeightOffset", config.ltpHeightOffset);
  return 0;
}
