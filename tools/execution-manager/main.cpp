// execution-manager: serves one middleware execution at one endpoint until stopped, so
// that Lumorra and emulators pointed at that endpoint can join it.

#include <chrono>
#include <csignal>
#include <iostream>
#include <string>
#include <thread>

#include "config/middlewareconfig.h"
#include "platform/tena/endpoint.h"
#include "platform/tena/executionmanager.h"
#include "platform/tena/middleware.h"
#include "platform/text/cnumber.h"

namespace {

// Exit statuses as the usage text lists them; --help also ends with kServed.
constexpr int kServed = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

// How long to listen for a manager that already serves the execution. Managers answer
// within tens of milliseconds, on loopback and across a LAN alike.
constexpr std::chrono::milliseconds kLookForOthers{1000};

// Holds the number of the last signal caught, so 0 means none yet; volatile sig_atomic_t is the
// type a handler may write and the loop in main polls.
volatile std::sig_atomic_t stopSignal = 0;

// Only records the signal; the serving loop sees it within about 100 ms and leaves normally, so
// the manager is destroyed on the ordinary path.
void onSignal(int signal) { stopSignal = signal; }

void usage(std::ostream& out) {
  out << "Usage: execution-manager [--endpoint iiop://HOST:PORT] [--execution NAME]\n"
         "                         [--config FILE] [--seconds S]\n"
         "Serves the middleware execution NAME at the endpoint until Ctrl-C (or for S seconds),\n"
         "so that Lumorra and emulators whose TENA.ORBdefaultInitRef names that endpoint can\n"
         "join it.\n"
         "\n"
         "Options:\n"
         "  --endpoint iiop://HOST:PORT  where to serve (HOST a name or an IPv4 address of this\n"
         "                               host; 127.0.0.1 keeps everything on loopback)\n"
         "  --execution NAME             the execution's name\n"
         "  --config FILE                take TENA.ORBdefaultInitRef and TENA.executionName from a\n"
         "                               config.txt; --endpoint and --execution win over it\n"
         "  --seconds S                  stop after S seconds (S > 0)\n"
         "  -h, --help                   show this text\n"
         "\n"
         "A manager does not start when another live manager already serves the execution at\n"
         "the same endpoint; it names that one.\n"
         "\n"
         "Exit status: 0 after serving; 1 when the execution is served already or cannot be\n"
         "served; 2 for a wrong command line.\n";
}

// Every command-line mistake ends here, with the same prefix and exit status 2.
int refuse(const std::string& message) {
  std::cerr << "execution-manager: " << message << " (see --help)" << std::endl;
  return kUsage;
}

}  // namespace

int main(int argc, char** argv) {
  std::string endpoint;
  std::string execution;
  std::string configFile;
  double seconds = 0.0;
  // Each option but --help takes the next argument as its value; a repeated option keeps its last
  // value.
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      usage(std::cout);
      return kServed;
    }
    if (arg != "--endpoint" && arg != "--execution" && arg != "--config" && arg != "--seconds") {
      return refuse("unknown option '" + arg + "'");
    }
    // An option given as the last argument has no value to take, e.g. "execution-manager
    // --endpoint".
    if (i + 1 >= argc) return refuse("option '" + arg + "' needs a value");
    const std::string value = argv[++i];
    if (arg == "--endpoint") {
      endpoint = value;
    } else if (arg == "--execution") {
      execution = value;
    } else if (arg == "--config") {
      configFile = value;
    } else if (!platform::text::parseNumberC(value, seconds) || seconds <= 0.0) {
      return refuse("--seconds takes a number of seconds above 0, not '" + value + "'");
    }
  }
  // Which of the user's settings the endpoint came from, for messages about it.
  std::string endpointSetting = "--endpoint";
  // The config file only fills what the command line left empty, so --endpoint and --execution win
  // over it.
  if (!configFile.empty()) {
    MiddlewareConfig config;
    config.setFileName(configFile);
    config.readFile();
    // fileFound is only meaningful after readFile.
    if (!config.fileFound()) return refuse("cannot read the --config file '" + configFile + "'");
    if (endpoint.empty()) {
      endpoint = config.getORBdefaultInitRef();
      endpointSetting = "TENA.ORBdefaultInitRef of " + configFile;
    }
    if (execution.empty()) execution = config.getExecutionName();
  }
  // Checked after the config file, since either source may supply the endpoint.
  if (endpoint.empty()) return refuse("no endpoint: give --endpoint iiop://HOST:PORT or --config FILE");
  if (execution.empty()) return refuse("no execution name: give --execution NAME or --config FILE");
  try {
    // Checks the endpoint's form before anything touches the network; endpointSetting names the
    // setting at fault, and a failure here counts as a wrong command line (status 2) rather than a
    // serving failure.
    TENA::Middleware::detail::parseEndpoint(endpoint, endpointSetting);
  } catch (const std::exception& e) {
    return refuse(e.what());
  }

  // Handlers are installed only once the command line is known to be good.
  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);
  try {
    // Two managers of one execution at one endpoint would each announce it, and
    // joiners would pick one of them: the second one refuses instead.
    if (const auto other = TENA::Middleware::findServingManager(endpoint, execution, kLookForOthers)) {
      // other describes the live manager found, so the user can tell which process to stop.
      std::cerr << "execution-manager: execution \"" << other->executionName << "\" is already served at "
                << other->endpoint << " by the execution manager with process id " << other->processId << " on host "
                << other->host << " (" << other->addresses << "); not starting a second one" << std::endl;
      return kFailed;
    }
    // Constructing the manager starts serving; an exception from it or from the loop reaches the
    // catch below and gives status 1.
    TENA::Middleware::ExecutionManager manager(endpoint, execution);
    std::cout << "Serving execution \"" << manager.getExecutionName() << "\" at " << manager.getEndpoint()
              << std::endl;
    const auto start = std::chrono::steady_clock::now();
    int peers = 0;
    // Polls every 100 ms for a signal, the optional time limit and the participant count; with
    // --seconds 2 it leaves after about 20 passes.
    while (stopSignal == 0) {
      if (seconds > 0 && std::chrono::steady_clock::now() - start >= std::chrono::duration<double>(seconds)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      // A line is printed only when the count changes; since peers starts at 0, nothing is printed
      // until someone is in contact.
      const int now = manager.countPeerParticipants();
      if (now != peers) {
        std::cout << "Participants in contact: " << now << std::endl;
        peers = now;
      }
    }
    // " (signal)" tells a stop by Ctrl-C or SIGTERM from a stop by the time limit.
    std::cout << "Stopped serving execution \"" << manager.getExecutionName() << "\" at " << manager.getEndpoint()
              << (stopSignal != 0 ? " (signal)" : "") << std::endl;
  } catch (const std::exception& e) {
    std::cerr << "execution-manager: " << e.what() << std::endl;
    return kFailed;
  }
  // The manager was destroyed when the try block ended, so serving has stopped by now.
  return kServed;
}
