// Runs scene generation in the working directory for a while, without the dialog:
// lumorra-scene [--join] [seconds]. Starts it the way the dialog does, with --join also
// the middleware thread as "Join TENA" does, stops both after the given time (10 s by
// default) or on Ctrl-C, and reports how many frames were rendered.
#include <atomic>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

#include "middleware/middlewarestatus.h"
#include "middleware/middlewarethread.h"
#include "platform/concurrency/workerthreads.h"
#include "platform/process/exit.h"
#include "platform/text/cnumber.h"
#include "scene/scenethread.h"
#include "stream/framecounter.h"

namespace {

// The signal handler sets this flag and the main loop polls it. The static_assert checks that the
// atomic is lock-free, which is what makes storing it from a handler well defined.
std::atomic<bool> interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void onInterrupt(int) { interrupted.store(true); }

}  // namespace

void usage(std::ostream& out) {
  out << "Usage: lumorra-scene [--join] [SECONDS]\n"
         "Runs Lumorra's scene generation in the working directory without the dialog: reads\n"
         "Lumorraconfig.xml, opens the render window and streams frames as the dialog's \"Start\n"
         "Scene Generation\" does, for SECONDS (a number above 0, default 10) or until Ctrl-C or\n"
         "the window closes, then prints how many frames were rendered. Without --join no\n"
         "emulator state comes in: the vehicle stands at the origin.\n"
         "\n"
         "Options:\n"
         "  --join      also join the execution that config.txt names, as \"Join TENA\" does, so\n"
         "              that the emulator drives the vehicle (the object Lumorra.followObject\n"
         "              names, or the last one listed); prints the middleware's state, and what it\n"
         "              follows, whenever that changes, as lines starting \"lumorra-scene: status: \"\n"
         "  -h, --help  show this text\n"
         "\n"
         "Exit status: 0 when frames were rendered; 1 when none were (or the scene could not\n"
         "start or stop); 2 for a wrong command line; 255 when Lumorraconfig.xml cannot be parsed.\n";
}

// Exit status 2 marks a wrong command line, as the usage text promises.
int refuse(const std::string& message) {
  std::cerr << "lumorra-scene: " << message << " (see --help)\n";
  return 2;
}

int main(int argc, char** argv) {
  using namespace std::chrono;
  double seconds = 10.0;
  bool join = false;
  bool secondsGiven = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // --help wins wherever it appears, even after a bad argument, since parsing stops here.
    if (arg == "--help" || arg == "-h") {
      usage(std::cout);
      return 0;
    }
    if (arg == "--join") {
      join = true;
      continue;
    }
    // A second number is rejected instead of replacing the first.
    if (secondsGiven) return refuse("one SECONDS at most, not '" + arg + "' too");
    if (!platform::text::parseNumberC(arg, seconds) || seconds <= 0.0) {
      // A dash followed by a non-digit is reported as an option. "-x" and "-.5" read as unknown
      // options, while "-5" gets the SECONDS message.
      return refuse(arg.size() > 1 && arg[0] == '-' && !std::isdigit(static_cast<unsigned char>(arg[1]))
                        ? "unknown option '" + arg + "'"
                        : "SECONDS must be a number above 0, not '" + arg + "'");
    }
    secondsGiven = true;
  }
  // The handlers are installed before anything starts, so Ctrl-C ends the loop and still goes
  // through the orderly stop below.
  std::signal(SIGINT, onInterrupt);
  std::signal(SIGTERM, onInterrupt);

  // The clock starts before scene startup, so startup time counts toward both the run time and the
  // reported elapsed time.
  const auto start = steady_clock::now();
  if (!startSceneGeneration()) {
    std::cerr << "lumorra-scene: scene generation could not be started\n";
    return 1;
  }
  const auto runFor = duration_cast<steady_clock::duration>(duration<double>(seconds));
  if (join) spawnMiddlewareThread();
  std::string reported;
  // Polling every 50 ms means the time limit, an interrupt or the scene thread ending is noticed
  // within roughly that interval.
  while (steady_clock::now() - start < runFor && !interrupted.load() && sceneGenerationRunning()) {
    if (join) {
      // One line whenever the state changes, as the dialog's second pane would show it.
      const std::string now = describeMiddlewareAndFollowing(middlewareStatus());
      if (now != reported) {
        std::cout << "lumorra-scene: status: " << now << std::endl;
        reported = now;
      }
    }
    std::this_thread::sleep_for(milliseconds(50));
  }
  // This is read before stopping, because after the stop below the scene would be reported as not
  // running in every case.
  const bool endedByItself = !sceneGenerationRunning();
  if (join) {
    // The middleware is stopped before the scene thread. If it does not stop within the limit, the
    // process exits with 1 without waiting on the scene thread.
    resignMiddlewareThreads();
    if (!waitForMiddlewareThreads(platform::defaultWorkerStopLimit)) {
      std::cerr << "lumorra-scene: the middleware thread did not stop\n";
      platform::exitProcess(1);
    }
  }
  if (!stopSceneGeneration(platform::defaultWorkerStopLimit)) {
    std::cerr << "lumorra-scene: the scene thread did not stop\n";
    platform::exitProcess(1);
  }
  const double elapsed = duration<double>(steady_clock::now() - start).count();
  // The counter is read once after both threads have stopped, so the printed count and the rate
  // use the same value.
  const int frames = frameCounter;
  std::cout << "lumorra-scene: " << frames << " frames rendered in " << elapsed << " s";
  // The rate is printed only when elapsed time is positive, so it never divides by zero.
  if (elapsed > 0.0) std::cout << " (" << frames / elapsed << " frames/s)";
  std::cout << (endedByItself ? ", scene thread ended by itself" : "") << "\n";
  // A run that rendered no frames fails with 1, even when it ended normally.
  return frames > 0 ? 0 : 1;
}
