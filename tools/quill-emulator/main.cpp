// quill-emulator: joins a middleware execution and publishes emulator objects that move
// on a circle, a straight line or a recorded trajectory, until Ctrl-C or for a set time.
// Withdraws its objects before it leaves.

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "config/middlewareconfig.h"
#include "platform/tena/middleware.h"
#include "platform/tena/quillemulator.h"
#include "tools/quill-emulator/joinsettings.h"
#include "tools/quill-emulator/motion.h"

namespace {

volatile std::sig_atomic_t stopSignal = 0;

void onSignal(int signal) { stopSignal = signal; }

double monotonicSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void usage() {
  std::cout <<
      "usage: quill-emulator [options]\n"
      "  --endpoint iiop://host:port  --execution NAME  --session NAME   where to publish\n"
      "  --config FILE          take endpoint, execution and session from a config.txt; the\n"
      "                         options above win, the session is quill-emulator if neither names one\n"
      "  --objects N            number of objects (1)      --name NAME  object name (Quill)\n"
      "  --rate HZ              updates per second (30)    --seconds S  stop after S seconds\n"
      "  --path circle|line|csv (circle)\n"
      "  circle: --centre-x X --centre-y Y (0 0) --radius R (150) --height Z (25) --period S (40)\n"
      "  line:   --start-x X --start-y Y (0 -300) --height Z (25) --heading DEG (0 = +Y) --speed U (10)\n"
      "  csv:    --csv FILE (rows: time and the twelve attributes) [--loop]\n"
      "  --withdraw K@S         withdraw object K after S seconds, keep the others\n"
      "  --quiet                no per-second status lines\n";
}

}  // namespace

int main(int argc, char** argv) {
  std::string endpoint, execution, session, configFile, name = "Quill", path = "circle", csvFile;
  int objects = 1;
  double rate = 30.0, seconds = 0.0;
  bool loop = false, quiet = false;
  CircleMotion circle;
  LineMotion line;
  std::map<int, double> withdrawAt;

  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto text = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::cerr << arg << " needs a value" << std::endl;
        std::exit(2);
      }
      return argv[++i];
    };
    auto number = [&]() { return std::atof(text().c_str()); };
    if (arg == "--endpoint") endpoint = text();
    else if (arg == "--execution") execution = text();
    else if (arg == "--session") session = text();
    else if (arg == "--config") configFile = text();
    else if (arg == "--objects") objects = std::atoi(text().c_str());
    else if (arg == "--name") name = text();
    else if (arg == "--rate") rate = number();
    else if (arg == "--seconds") seconds = number();
    else if (arg == "--path") path = text();
    else if (arg == "--centre-x" || arg == "--center-x") circle.centreX = number();
    else if (arg == "--centre-y" || arg == "--center-y") circle.centreY = number();
    else if (arg == "--radius") circle.radius = number();
    else if (arg == "--height") circle.height = line.height = number();
    else if (arg == "--period") circle.periodSeconds = number();
    else if (arg == "--start-x") line.startX = number();
    else if (arg == "--start-y") line.startY = number();
    else if (arg == "--heading") line.headingDegrees = number();
    else if (arg == "--speed") line.speed = number();
    else if (arg == "--csv") csvFile = text();
    else if (arg == "--loop") loop = true;
    else if (arg == "--quiet") quiet = true;
    else if (arg == "--withdraw") {
      const std::string spec = text();
      const auto at = spec.find('@');
      if (at == std::string::npos) {
        std::cerr << "--withdraw takes K@SECONDS" << std::endl;
        return 2;
      }
      withdrawAt[std::atoi(spec.substr(0, at).c_str())] = std::atof(spec.substr(at + 1).c_str());
    } else if (arg == "--help" || arg == "-h") {
      usage();
      return 0;
    } else {
      std::cerr << "unknown option " << arg << std::endl;
      usage();
      return 2;
    }
  }
  {
    MiddlewareConfig config;
    if (!configFile.empty()) {
      config.setFileName(configFile);
      config.readFile();
    }
    const JoinSettings settings =
        completeJoinSettings({endpoint, execution, session}, configFile.empty() ? nullptr : &config);
    endpoint = settings.endpoint;
    execution = settings.execution;
    session = settings.session;
  }
  if (objects < 1 || rate <= 0.0 || circle.periodSeconds == 0.0 || (path != "circle" && path != "line" && path != "csv") ||
      (path == "csv" && csvFile.empty())) {
    std::cerr << "quill-emulator: bad options" << std::endl;
    usage();
    return 2;
  }

  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);
  try {
    Trajectory trajectory;
    if (path == "csv") {
      trajectory = readTrajectory(csvFile);
      trajectory.loop = loop;
      std::cout << "Read " << trajectory.rows.size() << " trajectory rows from " << csvFile << std::endl;
    }
    auto stateAt = [&](int k, double t) {
      Brevik::QuillEmulator::PublicationStateValues v;
      if (path == "circle") v = circleState(circle, k, objects, t);
      else if (path == "line") v = lineState(line, k, objects, t);
      else v = trajectoryState(trajectory, t);
      if (path != "csv") v.attribute1 = monotonicSeconds();
      return v;
    };

    std::string args[6] = {"-ORBdefaultInitRef", endpoint, "-executionName", execution, "-sessionName", session};
    char* options[7] = {args[0].data(), args[1].data(), args[2].data(), args[3].data(), args[4].data(), args[5].data(),
                        nullptr};
    int optionCount = 6;
    TENA::Middleware::Configuration configuration(optionCount, options, "", "");
    auto runtime = TENA::Middleware::init(configuration);
    auto executionPtr = runtime->joinExecution(execution);
    auto sessionPtr = executionPtr->createSession(session);
    std::cout << "Joined execution \"" << execution << "\" at " << endpoint << " as session \"" << session << "\""
              << std::endl;

    std::vector<DCT::Utils::ManagedPtr<Brevik::QuillEmulator::Servant>> servants;
    std::vector<bool> live;
    std::vector<std::int16_t> counters(objects, 0);
    for (int k = 1; k <= objects; ++k) {
      servants.push_back(Brevik::QuillEmulator::createServant(*sessionPtr, name + std::to_string(k), stateAt(k, 0.0)));
      live.push_back(true);
      std::cout << "Publishing object " << k << ": " << servants.back()->getObjectId() << " (" << path << ", " << rate
                << " Hz)" << std::endl;
    }

    const auto start = std::chrono::steady_clock::now();
    const auto tick = std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(1.0 / rate));
    auto next = start + tick;
    long updates = 0;
    long lastReport = 0;
    while (stopSignal == 0) {
      std::this_thread::sleep_until(next);
      next += tick;
      const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      if (seconds > 0.0 && t >= seconds) break;
      for (int k = 1; k <= objects; ++k) {
        if (!live[k - 1]) continue;
        const auto w = withdrawAt.find(k);
        if (w != withdrawAt.end() && t >= w->second) {
          servants[k - 1]->withdraw();
          live[k - 1] = false;
          std::cout << "Withdrew object " << k << ": " << servants[k - 1]->getObjectId() << std::endl;
          continue;
        }
        auto v = stateAt(k, t);
        if (path != "csv") v.attribute3 = ++counters[k - 1] < 0 ? counters[k - 1] = 0 : counters[k - 1];
        servants[k - 1]->publish(v);
        ++updates;
      }
      if (!quiet && static_cast<long>(t) > lastReport) {
        lastReport = static_cast<long>(t);
        const auto v = stateAt(1, t);
        std::cout << "t=" << lastReport << " s: " << updates << " updates; object 1 at (" << v.posX << ", " << v.posY
                  << ", " << v.posZ << ")" << std::endl;
      }
    }
    std::cout << "Stopping" << (stopSignal != 0 ? " on signal" : "") << ": withdrawing "
              << std::count(live.begin(), live.end(), true) << " object(s)" << std::endl;
    servants.clear();
    sessionPtr.reset();
    executionPtr.reset();
    runtime.reset();
    std::cout << "Left execution \"" << execution << "\"" << std::endl;
  } catch (const std::exception& e) {
    std::cerr << "quill-emulator: " << e.what() << std::endl;
    return 1;
  }
  return 0;
}
