// execution-manager: serves one middleware execution at one endpoint until stopped, so
// that Lumorra and emulators pointed at that endpoint can join it.

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>

#include "config/middlewareconfig.h"
#include "platform/tena/executionmanager.h"
#include "platform/tena/middleware.h"

namespace {

volatile std::sig_atomic_t stopSignal = 0;

void onSignal(int signal) { stopSignal = signal; }

void usage() {
  std::cout << "usage: execution-manager [--endpoint iiop://host:port] [--execution NAME]\n"
               "                         [--config FILE] [--seconds S]\n"
               "Serves the execution NAME at the endpoint until Ctrl-C (or for S seconds).\n"
               "--config reads TENA.ORBdefaultInitRef and TENA.executionName from a config.txt;\n"
               "--endpoint and --execution override it.\n";
}

}  // namespace

int main(int argc, char** argv) {
  std::string endpoint;
  std::string execution;
  std::string configFile;
  double seconds = 0.0;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::cerr << arg << " needs a value" << std::endl;
        std::exit(2);
      }
      return argv[++i];
    };
    if (arg == "--endpoint") {
      endpoint = value();
    } else if (arg == "--execution") {
      execution = value();
    } else if (arg == "--config") {
      configFile = value();
    } else if (arg == "--seconds") {
      seconds = std::atof(value().c_str());
    } else if (arg == "--help" || arg == "-h") {
      usage();
      return 0;
    } else {
      std::cerr << "unknown option " << arg << std::endl;
      usage();
      return 2;
    }
  }
  if (!configFile.empty()) {
    MiddlewareConfig config;
    config.setFileName(configFile);
    config.readFile();
    if (endpoint.empty()) endpoint = config.getORBdefaultInitRef();
    if (execution.empty()) execution = config.getExecutionName();
  }
  if (endpoint.empty() || execution.empty()) {
    std::cerr << "execution-manager: an endpoint and an execution name are needed" << std::endl;
    usage();
    return 2;
  }

  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);
  try {
    TENA::Middleware::ExecutionManager manager(endpoint, execution);
    std::cout << "Serving execution \"" << manager.getExecutionName() << "\" at " << manager.getEndpoint()
              << std::endl;
    const auto start = std::chrono::steady_clock::now();
    int peers = 0;
    while (stopSignal == 0) {
      if (seconds > 0 && std::chrono::steady_clock::now() - start >= std::chrono::duration<double>(seconds)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      const int now = manager.countPeerParticipants();
      if (now != peers) {
        std::cout << "Participants in contact: " << now << std::endl;
        peers = now;
      }
    }
    std::cout << "Stopped serving execution \"" << manager.getExecutionName() << "\" at " << manager.getEndpoint()
              << (stopSignal != 0 ? " (signal)" : "") << std::endl;
  } catch (const std::exception& e) {
    std::cerr << "execution-manager: " << e.what() << std::endl;
    return 1;
  }
  return 0;
}
