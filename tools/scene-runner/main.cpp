// Runs scene generation in the working directory for a while, without the dialog:
// lumorra-scene [seconds]. Starts it the way the dialog does, stops it after the given
// time (10 s by default) or on Ctrl-C, and reports how many frames were rendered.
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <thread>

#include "platform/concurrency/workerthreads.h"
#include "platform/process/exit.h"
#include "scene/scenethread.h"
#include "stream/framecounter.h"

namespace {

std::atomic<bool> interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void onInterrupt(int) { interrupted.store(true); }

}  // namespace

int main(int argc, char** argv) {
  using namespace std::chrono;
  const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
  if (seconds <= 0.0) {
    std::cerr << "usage: lumorra-scene [seconds > 0]\n";
    return 2;
  }
  std::signal(SIGINT, onInterrupt);
  std::signal(SIGTERM, onInterrupt);

  const auto start = steady_clock::now();
  if (!startSceneGeneration()) {
    std::cerr << "lumorra-scene: scene generation could not be started\n";
    return 1;
  }
  const auto runFor = duration_cast<steady_clock::duration>(duration<double>(seconds));
  while (steady_clock::now() - start < runFor && !interrupted.load() && sceneGenerationRunning()) {
    std::this_thread::sleep_for(milliseconds(50));
  }
  const bool endedByItself = !sceneGenerationRunning();
  if (!stopSceneGeneration(platform::defaultWorkerStopLimit)) {
    std::cerr << "lumorra-scene: the scene thread did not stop\n";
    platform::exitProcess(1);
  }
  const double elapsed = duration<double>(steady_clock::now() - start).count();
  const int frames = frameCounter;
  std::cout << "lumorra-scene: " << frames << " frames rendered in " << elapsed << " s";
  if (elapsed > 0.0) std::cout << " (" << frames / elapsed << " frames/s)";
  std::cout << (endedByItself ? ", scene thread ended by itself" : "") << "\n";
  return frames > 0 ? 0 : 1;
}
