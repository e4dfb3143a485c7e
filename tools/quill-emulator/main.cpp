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
#include "tools/quill-emulator/fleet.h"
#include "tools/quill-emulator/joinsettings.h"
#include "tools/quill-emulator/motion.h"

namespace {

// onSignal sets this from SIGINT or SIGTERM, and the publish loop polls it. Being volatile
// sig_atomic_t makes the handler's write and the loop's read well defined.
volatile std::sig_atomic_t stopSignal = 0;

// Each object is a participant's worth of traffic; beyond this a typo is more likely
// than a plan.
constexpr int kMaxObjects = 1000;

void onSignal(int signal) { stopSignal = signal; }

// CLOCK_MONOTONIC is unaffected by changes to the wall clock. For circle and line objects, stateAt
// puts this value in attribute1.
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
         "  --objects N            number of objects, 1 to 1000 (1, or as many as a list below has)\n"
         "  --name NAME[,NAME...]  the objects' names, one per object (Lumorra's Lumorra.followObject\n"
         "                         names the one a generator follows); no two alike\n"
         "  --name-prefix P        names P1, P2, ... instead (Quill: Quill1, Quill2, ...)\n"
         "  --rate HZ              updates per second, above 0 (30)\n"
         "  --seconds S            stop after S seconds (run until Ctrl-C)\n"
         "  --path circle|line|csv how the objects move (circle)\n"
         "  circle: --centre-x X --centre-y Y (0 0) --radius R (150) --height Z (25) --period S (40)\n"
         "          (the objects sharing a circle are spread evenly around it)\n"
         "  line:   --start-x X --start-y Y (0 -300) --height Z (25) --heading DEG (0 = +Y) --speed U (10)\n"
         "          (the objects sharing a line travel side by side, 10 units apart)\n"
         "  csv:    --csv FILE [--loop]\n"
         "  Each of --path, --csv and the numbers of circle and line takes one value for every object\n"
         "  or one per object, separated by commas: --objects 3 --centre-x 0,300,-300 gives each\n"
         "  object a circle of its own; --path csv --csv a.csv,b.csv a trajectory each.\n"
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

// Exit status for a wrong command line, as the usage text states.
constexpr int kUsage = 2;

int refuse(const std::string& message) {
  std::cerr << "quill-emulator: " << message << " (see --help)" << std::endl;
  return kUsage;
}

}  // namespace

int main(int argc, char** argv) {
  std::string endpoint, execution, session, configFile, namePrefix = "Quill";
  // Left at 0, fleetSize takes the count from the longest list.
  int objectsOption = 0;  // not given
  double rate = 30.0, seconds = 0.0;
  bool loop = false, quiet = false;
  std::map<int, double> withdrawAt;

  // Options that describe each object: one value for all, or one per object.
  struct NumberOption {
    const char* name;
    // The default from CircleMotion or LineMotion, used while values is empty.
    double initial;
    std::vector<double> values;  // empty until given
  };
  // --height appears once and sets both the circle's and the line's height.
  NumberOption numberOptions[] = {
      {"--centre-x", CircleMotion{}.centreX, {}}, {"--centre-y", CircleMotion{}.centreY, {}},
      {"--radius", CircleMotion{}.radius, {}},    {"--height", CircleMotion{}.height, {}},
      {"--period", CircleMotion{}.periodSeconds, {}},  // below 0 the circle runs clockwise
      {"--start-x", LineMotion{}.startX, {}},     {"--start-y", LineMotion{}.startY, {}},
      {"--heading", LineMotion{}.headingDegrees, {}}, {"--speed", LineMotion{}.speed, {}},
  };
  auto numberOption = [&](const std::string& name) -> NumberOption* {
    // --center-x and --center-y map to the same entries, so listLengths counts each spelling pair
    // as one option under its canonical name.
    const std::string canonical = name == "--center-x" ? "--centre-x" : name == "--center-y" ? "--centre-y" : name;
    for (NumberOption& option : numberOptions) {
      if (canonical == option.name) return &option;
    }
    return nullptr;
  };
  // --path starts with one entry, so every object circles unless told otherwise. --csv and --name
  // start empty.
  std::map<std::string, std::vector<std::string>> textLists = {{"--path", {"circle"}}, {"--csv", {}}, {"--name", {}}};
  const std::map<std::string, std::string*> textOptions = {{"--endpoint", &endpoint},
                                                           {"--execution", &execution},
                                                           {"--session", &session},
                                                           {"--config", &configFile},
                                                           {"--name-prefix", &namePrefix}};
  // The length of each list option given, keyed by option name, for fleetSize to check.
  std::map<std::string, std::size_t> listLengths;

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
    NumberOption* number = numberOption(arg);
    const auto textOption = textOptions.find(arg);
    const auto textList = textLists.find(arg);
    if (number == nullptr && textOption == textOptions.end() && textList == textLists.end() && arg != "--objects" &&
        arg != "--withdraw" && arg != "--rate" && arg != "--seconds") {
      return refuse("unknown option '" + arg + "'");
    }
    // Every option that reaches this point takes a value.
    if (i + 1 >= argc) return refuse("option '" + arg + "' needs a value");
    const std::string value = argv[++i];
    if (arg == "--rate" || arg == "--seconds") {
      double n = 0.0;
      // Zero is refused for both: a rate of 0 has no tick length, and --seconds 0 would mean the
      // same as leaving it out.
      if (!platform::text::parseNumberC(value, n) || n <= 0.0) {
        return refuse(arg + " takes a number above 0, not '" + value + "'");
      }
      (arg == "--rate" ? rate : seconds) = n;
    } else if (number != nullptr) {
      // Cleared first, so a repeated option replaces the earlier list instead of adding to it.
      number->values.clear();
      for (const std::string& entry : splitPerObject(value)) {
        double n = 0.0;
        if (!platform::text::parseNumberC(entry, n)) return refuse(arg + " takes a number, not '" + entry + "'");
        number->values.push_back(n);
      }
      listLengths[number->name] = number->values.size();
    } else if (textList != textLists.end()) {
      textList->second = splitPerObject(value);
      listLengths[arg] = textList->second.size();
    } else if (textOption != textOptions.end()) {
      *textOption->second = value;
    } else if (arg == "--objects") {
      long long count = 0;
      if (!platform::text::parseIntegerC(value, count) || count < 1 || count > kMaxObjects) {
        return refuse("--objects takes a whole number from 1 to " + std::to_string(kMaxObjects) + ", not '" + value +
                      "'");
      }
      objectsOption = static_cast<int>(count);
    } else {
      // Example: "2@15" withdraws object 2 once 15 seconds have passed. A repeated K keeps the
      // last time. A K above the fleet's size is never looked up by the publish loop.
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

  int objects = 1;
  std::vector<std::string> names;
  try {
    objects = fleetSize(objectsOption, listLengths);
    // This is reachable without --objects, when a list has more than 1000 entries.
    if (objects > kMaxObjects) {
      return refuse("at most " + std::to_string(kMaxObjects) + " objects, not " + std::to_string(objects));
    }
    names = objectNames(textLists["--name"], namePrefix, objects);
  } catch (const std::invalid_argument& e) {
    return refuse(e.what());
  }
  // Each object's motion, from the values given for all or for it.
  std::vector<std::string> paths;
  std::vector<CircleMotion> circles(objects);
  std::vector<LineMotion> lines(objects);
  for (int k = 1; k <= objects; ++k) {
    auto valueOf = [&](const char* option) {
      const NumberOption& o = *numberOption(option);
      // fleetSize has already checked that the list has one value or one per object, so forObject
      // stays in range.
      return o.values.empty() ? o.initial : forObject(o.values, k);
    };
    CircleMotion& circle = circles[k - 1];
    circle.centreX = valueOf("--centre-x");
    circle.centreY = valueOf("--centre-y");
    circle.radius = valueOf("--radius");
    circle.height = valueOf("--height");
    circle.periodSeconds = valueOf("--period");
    LineMotion& line = lines[k - 1];
    line.startX = valueOf("--start-x");
    line.startY = valueOf("--start-y");
    line.height = valueOf("--height");
    line.headingDegrees = valueOf("--heading");
    line.speed = valueOf("--speed");
    // The --path list is never empty: it starts with "circle", and splitPerObject returns at least
    // one entry.
    const std::string& path = forObject(textLists["--path"], k);
    if (path != "circle" && path != "line" && path != "csv") {
      return refuse("--path takes circle, line or csv, not '" + path + "'");
    }
    // This checks only that --csv was given; fleetSize has already checked its length.
    if (path == "csv" && textLists["--csv"].empty()) return refuse("--path csv needs --csv FILE");
    // A zero period is refused only for circling objects; line and csv objects do not read it.
    if (path == "circle" && circle.periodSeconds == 0.0) {
      return refuse("--period takes a number of seconds other than 0");
    }
    paths.push_back(path);
  }
  {
    MiddlewareConfig config;
    // The file is read only when --config is given. Otherwise completeJoinSettings gets null and
    // fills in only the default session.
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
  // The session always has a value after completion, but the endpoint and execution name must come
  // from somewhere.
  if (endpoint.empty()) return refuse("no endpoint: give --endpoint iiop://HOST:PORT or --config FILE");
  if (execution.empty()) return refuse("no execution name: give --execution NAME or --config FILE");

  // The handlers are installed before the join. A Ctrl-C during setup is held in stopSignal, and
  // the publish loop then ends without an update.
  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);
  try {
    // One trajectory per CSV file named, read once however many objects share it.
    std::map<std::string, Trajectory> trajectories;
    for (int k = 1; k <= objects; ++k) {
      if (paths[k - 1] != "csv") continue;
      const std::string& file = forObject(textLists["--csv"], k);
      if (trajectories.count(file) != 0) continue;
      Trajectory& trajectory = trajectories[file] = readTrajectory(file);
      trajectory.loop = loop;
      std::cout << "Read " << trajectory.rows.size() << " trajectory rows from " << file << std::endl;
    }
    // Circle and line also receive k and the object count, which is how they spread objects around
    // a circle or side by side. Those two get the publication time in attribute1, while csv
    // objects keep the recorded value.
    auto stateAt = [&](int k, double t) {
      const std::string& path = paths[k - 1];
      Brevik::QuillEmulator::PublicationStateValues v;
      if (path == "circle") v = circleState(circles[k - 1], k, objects, t);
      else if (path == "line") v = lineState(lines[k - 1], k, objects, t);
      else v = trajectoryState(trajectories.at(forObject(textLists["--csv"], k)), t);
      if (path != "csv") v.attribute1 = monotonicSeconds();
      return v;
    };

    std::string args[6] = {"-ORBdefaultInitRef", endpoint, "-executionName", execution, "-sessionName", session};
    // options points into the buffers of args, which live to the end of this block, as long as
    // configuration does.
    char* options[7] = {args[0].data(), args[1].data(), args[2].data(), args[3].data(), args[4].data(), args[5].data(),
                        nullptr};
    int optionCount = 6;
    TENA::Middleware::Configuration configuration(optionCount, options, "", "");
    auto runtime = TENA::Middleware::init(configuration);
    // The runtime comes first, then the joined execution, then the session. The same pointers are
    // released in reverse at the end.
    auto executionPtr = runtime->joinExecution(execution);
    auto sessionPtr = executionPtr->createSession(session);
    std::cout << "Joined execution \"" << execution << "\" at " << endpoint << " as session \"" << session << "\""
              << std::endl;

    std::vector<DCT::Utils::ManagedPtr<Brevik::QuillEmulator::Servant>> servants;
    std::vector<bool> live;
    // Sixteen bits to match attribute3, a whole number from -32768 to 32767.
    std::vector<std::int16_t> counters(objects, 0);
    for (int k = 1; k <= objects; ++k) {
      // Each object starts from its state at t = 0.
      servants.push_back(Brevik::QuillEmulator::createServant(*sessionPtr, names[k - 1], stateAt(k, 0.0)));
      live.push_back(true);
      std::cout << "Publishing object " << k << ": " << servants.back()->getObjectId() << " (" << paths[k - 1] << ", "
                << rate << " Hz)" << std::endl;
    }

    const auto start = std::chrono::steady_clock::now();
    // At the default 30 Hz the tick is about 33.3 ms.
    const auto tick = std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(1.0 / rate));
    auto next = start + tick;
    long updates = 0;
    long lastReport = 0;
    while (stopSignal == 0) {
      std::this_thread::sleep_until(next);
      // next advances by a fixed tick instead of from the wake-up time, so the average rate holds.
      // After a stall, the loop catches up with back-to-back updates.
      next += tick;
      // t is the real elapsed time, so motion follows the clock even when ticks slip.
      const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      if (seconds > 0.0 && t >= seconds) break;
      for (int k = 1; k <= objects; ++k) {
        if (!live[k - 1]) continue;
        const auto w = withdrawAt.find(k);
        // Withdrawn once: live turns false, while the servant stays in the vector until cleanup.
        if (w != withdrawAt.end() && t >= w->second) {
          servants[k - 1]->withdraw();
          live[k - 1] = false;
          std::cout << "Withdrew object " << k << ": " << servants[k - 1]->getObjectId() << std::endl;
          continue;
        }
        auto v = stateAt(k, t);
        // Counts published updates per object. A counter that goes negative on passing 32767 is
        // set back to 0, so it runs 1, 2, ..., 32767, 0, 1 and so on.
        if (paths[k - 1] != "csv") v.attribute3 = ++counters[k - 1] < 0 ? counters[k - 1] = 0 : counters[k - 1];
        servants[k - 1]->publish(v);
        ++updates;
      }
      // At most one status line per whole second of t. Object 1's state is recomputed for the
      // report even after it has been withdrawn.
      if (!quiet && static_cast<long>(t) > lastReport) {
        lastReport = static_cast<long>(t);
        const auto v = stateAt(1, t);
        std::cout << "t=" << lastReport << " s: " << updates << " updates; object 1 at (" << v.posX << ", " << v.posY
                  << ", " << v.posZ << ")" << std::endl;
      }
    }
    std::cout << "Stopping" << (stopSignal != 0 ? " on signal" : "") << ": withdrawing "
              << std::count(live.begin(), live.end(), true) << " object(s)" << std::endl;
    // Released in the reverse order of creation: servants, session, execution, then runtime.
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
