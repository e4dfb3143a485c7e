// Runs the middleware thread the way the dialog does, in a process of its own, and
// follows a script given on the command line:
//   spawn        start one more middleware thread ("Join TENA")
//   sleep:S      wait S seconds
//   resign       "Resign TENA"
//   wait:S       wait at most S seconds for every middleware thread to end
//   stop         set the stop flag (EXIT)
//   state        write EmulatorState to standard error
//   clear        set every EmulatorState field to zero, so that await waits for news
//   status       write "STATUS <the middleware status in words>" to standard error
//   follow       write "FOLLOW <what the thread follows, in words>" to standard error
//   await:S      wait at most S seconds until EmulatorState holds anything but zeros,
//                then write "SEEN <seconds since the last spawn> <CLOCK_MONOTONIC
//                seconds>" (or "UNSEEN") to standard error
// Message boxes are written to standard output as "BOX <caption>|<text>", from the
// thread that shows them. The probe's own lines go to standard error.

#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include "middleware/middlewarestatus.h"
#include "middleware/middlewarethread.h"
#include "platform/ui/messagebox.h"
#include "state/emulatorstate.h"

namespace {

bool anyStateReceived() {
#define LUMORRA_NONZERO(type, name) \
  if (EmulatorState.name.load() != 0) return true;
  QUILL_EMULATOR_ATTRIBUTES(LUMORRA_NONZERO)
#undef LUMORRA_NONZERO
  return false;
}

// "STATE" and the twelve fields in attribute order, doubles to the last digit.
void writeState() {
  std::ostringstream line;
  line << "STATE" << std::setprecision(17);
#define LUMORRA_WRITE(type, name) line << ' ' << EmulatorState.name.load();
  QUILL_EMULATOR_ATTRIBUTES(LUMORRA_WRITE)
#undef LUMORRA_WRITE
  std::fprintf(stderr, "%s\n", line.str().c_str());
}

}  // namespace

int main(int argc, char** argv) {
  auto lastSpawn = std::chrono::steady_clock::now();
  platform::setMessageBoxHandler([](const std::string& text, const std::string& caption) {
    std::cout << "BOX " << caption << "|" << text << std::endl;
  });
  for (int i = 1; i < argc; ++i) {
    const std::string step = argv[i];
    const auto colon = step.find(':');
    const std::string verb = step.substr(0, colon);
    const double seconds = colon == std::string::npos ? 0.0 : std::atof(step.c_str() + colon + 1);
    const auto duration = std::chrono::milliseconds(static_cast<long>(seconds * 1000));
    if (verb == "spawn") {
      lastSpawn = std::chrono::steady_clock::now();
      spawnMiddlewareThread();
    } else if (verb == "sleep") {
      std::this_thread::sleep_for(duration);
    } else if (verb == "resign") {
      resignMiddlewareThreads();
    } else if (verb == "wait") {
      const bool ended = waitForMiddlewareThreads(duration);
      std::fprintf(stderr, "WAIT %s\n", ended ? "ended" : "running");
    } else if (verb == "await") {
      const auto deadline = std::chrono::steady_clock::now() + duration;
      while (!anyStateReceived() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      if (anyStateReceived()) {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        std::fprintf(stderr, "SEEN %.3f %.6f\n",
                     std::chrono::duration<double>(std::chrono::steady_clock::now() - lastSpawn).count(),
                     static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9);
      } else {
        std::fprintf(stderr, "UNSEEN\n");
      }
    } else if (verb == "stop") {
      middlewareStopRequested = true;
    } else if (verb == "state") {
      writeState();
    } else if (verb == "clear") {
#define LUMORRA_CLEAR(type, name) EmulatorState.name = 0;
      QUILL_EMULATOR_ATTRIBUTES(LUMORRA_CLEAR)
#undef LUMORRA_CLEAR
    } else if (verb == "status") {
      std::fprintf(stderr, "STATUS %s\n", describeMiddlewareStatus(middlewareStatus()).c_str());
    } else if (verb == "follow") {
      std::fprintf(stderr, "FOLLOW %s\n", describeFollowing(middlewareStatus()).c_str());
    } else {
      std::fprintf(stderr, "unknown step %s\n", step.c_str());
      return 2;
    }
  }
  // Leave only once the threads have released the middleware.
  middlewareStopRequested = true;
  const bool ended = waitForMiddlewareThreads(std::chrono::seconds(5));
  std::fprintf(stderr, "EXIT %s\n", ended ? "clean" : "threads-running");
  std::fflush(nullptr);
  if (!ended) std::_Exit(3);
  return 0;
}
