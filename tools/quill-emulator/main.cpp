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
#include "platform/text/cnumber.h"
#include "tools/quill-emulator/joinsettings.h"
#include "tools/quill-emulator/motion.h"

namespace {

volatile std::sig_atomic_t stopSignal = 0;

// Each object is a participant's worth of traffic; beyond this a typo is more likely
// than a plan.
constexpr int kMaxObjects = 1000;

void onSignal(int signal) { stopSignal = signal; }

double monotonicSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void usage(std::ostream& out) {
  out << "Usage: quill-emulator [options]\n"
         "Joins a middleware execution and publishes emulator objects (Brevik::QuillEmulator) that\n"
         "move on a circle, on a straight line or along a recorded trajectory, until Ctrl-C or for a\n"
         "set time; withdraws them before it leaves.\n"
         "\n"
         "Where to publish:\n"
         "  --endpoint iiop://HOST:PORT  --execution NAME  --session NAME\n"
         "  --config FILE          take endpoint, execution and session from a config.txt; the\n"
         "                         options above win; the session is quill-emulator if neither names one\n"
         "What to publish:\n"
         "  --objects N            number of objects, 1 to 1000 (1)\n"
         "  --name NAME            object name prefix (Quill)\n"
         "  --rate HZ              updates per second, above 0 (30)\n"
         "  --seconds S            stop after S seconds (run until Ctrl-C)\n"
         "  --path circle|line|csv how the objects move (circle)\n"
         "  circle: --centre-x X --centre-y Y (0 0) --radius R (150) --height Z (25) --period S (40)\n"
         "  line:   --start-x X --start-y Y (0 -300) --height Z (25) --heading DEG (0 = +Y) --speed U (10)\n"
         "  csv:    --csv FILE [--loop]\n"
         "  --withdraw K@S         withdraw object K after S seconds, keep the others\n"
         "  --quiet                no per-second status lines\n"
         "  -h, --help             show this text\n"
         "\n"
         "CSV trajectory (--path csv): one row per instant, 13 comma-separated numbers:\n"
         "  time,attribute1,attribute2,attribute3,posX,posY,posZ,attribute7,attribute8,attribute9,yaw,roll,pitch\n"
         "  time        seconds from the start, never decreasing\n"
         "  posX, posY  position in the terrain's units: X east, Y north; posZ height (Z up)\n"
         "  yaw         radians; 0 faces +Y (north), positive turns towards -X (counter-clockwise\n"
         "              seen from above)\n"
         "  roll, pitch radians, added to the terrain's tilt under the vehicle\n"
         "  attribute1, attribute2, attribute7..9  any numbers; attribute3 a whole number from\n"
         "              -32768 to 32767 (the circle and the line put the publication time, the\n"
         "              object number, an update counter and the velocity there)\n"
         "  Angles are in radians here; the Lumorra dialog shows them in degrees. The state between\n"
         "  rows is interpolated; after the last row it holds (or starts again with --loop). Blank\n"
         "  lines, lines starting with # and a header line are skipped.\n"
         "\n"
         "Exit status: 0 after publishing; 1 when the trajectory cannot be read or the join fails;\n"
         "2 for a wrong command line.\n";
}

constexpr int kUsage = 2;

int refuse(const std::string& message) {
  std::cerr << "quill-emulator: " << message << " (see --help)" << std::endl;
  return kUsage;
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

  // Options with a number: where it goes and what it must be.
  struct NumberOption {
    const char* name;
    std::vector<double*> targets;
    bool positive;  // above 0; otherwise any finite number
  };
  const NumberOption numberOptions[] = {
      {"--rate", {&rate}, true},
      {"--seconds", {&seconds}, true},
      {"--centre-x", {&circle.centreX}, false},
      {"--center-x", {&circle.centreX}, false},
      {"--centre-y", {&circle.centreY}, false},
      {"--center-y", {&circle.centreY}, false},
      {"--radius", {&circle.radius}, false},
      {"--height", {&circle.height, &line.height}, false},
      {"--period", {&circle.periodSeconds}, false},  // below 0 the circle runs clockwise
      {"--start-x", {&line.startX}, false},
      {"--start-y", {&line.startY}, false},
      {"--heading", {&line.headingDegrees}, false},
      {"--speed", {&line.speed}, false},
  };
  const std::map<std::string, std::string*> textOptions = {
      {"--endpoint", &endpoint}, {"--execution", &execution}, {"--session", &session}, {"--config", &configFile},
      {"--name", &name},         {"--path", &path},           {"--csv", &csvFile}};

  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      usage(std::cout);
      return 0;
    }
    if (arg == "--loop") {
      loop = true;
      continue;
    }
    if (arg == "--quiet") {
      quiet = true;
      continue;
    }
    const NumberOption* numberOption = nullptr;
    for (const NumberOption& option : numberOptions) {
      if (arg == option.name) numberOption = &option;
    }
    const auto textOption = textOptions.find(arg);
    if (numberOption == nullptr && textOption == textOptions.end() && arg != "--objects" && arg != "--withdraw") {
      return refuse("unknown option '" + arg + "'");
    }
    if (i + 1 >= argc) return refuse("option '" + arg + "' needs a value");
    const std::string value = argv[++i];
    if (numberOption != nullptr) {
      double number = 0.0;
      if (!platform::text::parseNumberC(value, number) || (numberOption->positive && number <= 0.0)) {
        return refuse(arg + (numberOption->positive ? " takes a number above 0" : " takes a number") + ", not '" +
                      value + "'");
      }
      for (double* target : numberOption->targets) *target = number;
    } else if (textOption != textOptions.end()) {
      *textOption->second = value;
    } else if (arg == "--objects") {
      long long count = 0;
      if (!platform::text::parseIntegerC(value, count) || count < 1 || count > kMaxObjects) {
        return refuse("--objects takes a whole number from 1 to " + std::to_string(kMaxObjects) + ", not '" + value +
                      "'");
      }
      objects = static_cast<int>(count);
    } else {
      const auto at = value.find('@');
      long long k = 0;
      double when = 0.0;
      if (at == std::string::npos || !platform::text::parseIntegerC(value.substr(0, at), k) || k < 1 ||
          !platform::text::parseNumberC(value.substr(at + 1), when) || when < 0.0) {
        return refuse("--withdraw takes K@SECONDS (an object number and a time), not '" + value + "'");
      }
      withdrawAt[static_cast<int>(k)] = when;
    }
  }
  if (path != "circle" && path != "line" && path != "csv") {
    return refuse("--path takes circle, line or csv, not '" + path + "'");
  }
  if (path == "csv" && csvFile.empty()) return refuse("--path csv needs --csv FILE");
  if (circle.periodSeconds == 0.0) return refuse("--period takes a number of seconds other than 0");
  {
    MiddlewareConfig config;
    if (!configFile.empty()) {
      config.setFileName(configFile);
      config.readFile();
      if (!config.fileFound()) return refuse("cannot read the --config file '" + configFile + "'");
    }
    const JoinSettings settings =
        completeJoinSettings({endpoint, execution, session}, configFile.empty() ? nullptr : &config);
    endpoint = settings.endpoint;
    execution = settings.execution;
    session = settings.session;
  }
  if (endpoint.empty()) return refuse("no endpoint: give --endpoint iiop://HOST:PORT or --config FILE");
  if (execution.empty()) return refuse("no execution name: give --execution NAME or --config FILE");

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
