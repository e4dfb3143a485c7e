// lumorra-config: the pre-flight check of a working directory. Prints what Lumorra
// would read from its two configuration files, checks that it could run with them, and
// ends with one line "ready" or one "problem: ..." line per problem.

#include <cstddef>
#include <cstdio>
#include <string>

#include "preflight/preflight.h"
#include "platform/ui/messagebox.h"

namespace {

// Exit statuses as printUsage lists them; --help also ends with kReady.
constexpr int kReady = 0;
constexpr int kProblems = 1;
constexpr int kUsage = 2;
constexpr int kXmlError = 255;  // as the program itself ends on this scene file

void printUsage(std::FILE* out) {
  std::fputs(
      "Usage: lumorra-config [--manager]\n"
      "Checks the working directory the way Lumorra will use it. Prints what Lumorra reads from\n"
      "Lumorraconfig.xml (terrainFile=, vehicleFile=, offsetX/Y/Z=, multicastAddress=, one\n"
      "modelpath= line per directory) and from config.txt (the ten TENA.<key>= values,\n"
      "Lumorra.pollingTrace= and Lumorra.followObject=, empty when every object is copied), then\n"
      "checks:\n"
      "  - both files are there and can be read;\n"
      "  - the scene file names both models and the destination of the frame stream;\n"
      "  - both model files are found on the model search path (the model library's own\n"
      "    directories, then the modelpath directories), with a reader for their format;\n"
      "  - multicast_address resolves to an IPv4 address;\n"
      "  - TENA.ORBdefaultInitRef is iiop://host:port with a host that resolves, and the\n"
      "    execution and session are named.\n"
      "The last line is \"ready\", or one \"problem: ...\" line per problem.\n"
      "\n"
      "Options:\n"
      "  --manager   also join the execution as \"Join TENA\" would: the execution manager at\n"
      "              the endpoint must answer within the join's time limit (3 s)\n"
      "  -h, --help  show this text\n"
      "\n"
      "Exit status: 0 ready; 1 problems found; 2 wrong command line; 255 Lumorraconfig.xml\n"
      "missing or not parseable (its \"XML Parsing error\" message goes to standard error, and\n"
      "Lumorra would end with status 255 on it too).\n",
      out);
}

// One key=value line per setting; numbers use %f, so an offset of 1.5 prints as offsetX=1.500000.
void printText(const char* key, const std::string& value) { std::printf("%s=%s\n", key, value.c_str()); }
void printNumber(const char* key, double value) { std::printf("%s=%f\n", key, value); }

}  // namespace

int main(int argc, char** argv) {
  bool askManager = false;
  // Only --manager and the help options are accepted; any other argument stops the run with status
  // 2, even after --manager.
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "-h" || option == "--help") {
      printUsage(stdout);
      return kReady;
    }
    if (option == "--manager") {
      askManager = true;
      continue;
    }
    std::fprintf(stderr, "lumorra-config: unknown option '%s' (see --help)\n", option.c_str());
    return kUsage;
  }

  // When the scene file cannot be parsed, none of its values are printed, only the parse message.
  const preflight::SceneFileCheck scene = preflight::checkSceneFile();
  if (scene.xmlError()) {
    // The message the program itself would show for this file.
    platform::writeMessageBoxToStderr(scene.file.parseError, "XML Parsing error");
  } else {
    const SceneConfigRecord& values = scene.file.values;
    printText("terrainFile", values.terrainFile);
    printText("vehicleFile", values.vehicleFile);
    printNumber("offsetX", values.offsetX);
    printNumber("offsetY", values.offsetY);
    printNumber("offsetZ", values.offsetZ);
    printText("multicastAddress", values.multicastAddress);
    for (const std::string& directory : scene.file.modelPaths) printText("modelpath", directory);
  }
  // The middleware reader's own messages go to standard output too; keep them in order.
  std::fflush(stdout);

  // askManager is passed on, so the execution manager is asked to answer only with --manager.
  const preflight::MiddlewareFileCheck middleware = preflight::checkMiddlewareFile(askManager);
  // Flushes again so the reader's messages come before the values printed below.
  std::fflush(stdout);
  const MiddlewareConfig& config = middleware.config;
  // The middleware values are printed whatever became of the scene file, so both files' results
  // show in one run.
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
  printText("Lumorra.pollingTrace", onOffText(config.pollingTrace));
  printText("Lumorra.followObject", config.followObject);

  std::size_t problems = 0;
  // Scene problems first, then middleware problems, each list in its own order, counted as they
  // are printed.
  for (const auto* list : {&scene.problems, &middleware.problems}) {
    for (const std::string& problem : *list) {
      std::printf("problem: %s\n", problem.c_str());
      ++problems;
    }
  }
  // "ready" appears only when neither list held a problem.
  if (problems == 0) std::puts("ready");
  // Checked before the problem count, so an unparseable scene file ends with 255 whether or not
  // problems were listed.
  if (scene.xmlError()) return kXmlError;
  return problems == 0 ? kReady : kProblems;
}
