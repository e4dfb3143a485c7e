// What the polling thread costs against the number of emulator objects in the execution
// (1, 10, 100, 1000, each published at 30 Hz by one emulator on loopback): its share of
// one core and its cycles per second, copying every object (as without
// Lumorra.followObject) or following one, each with the per-cycle trace on and off.
// process_percent is the whole benchmark process, so that work moved from the thread
// into the middleware's own threads would show. Run once: each benchmark is one
// measurement.

#include <benchmark/benchmark.h>
#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "middleware/middlewarestatus.h"
#include "middleware/middlewarethread.h"
#include "platform/trace/latencytrace.h"
#include "tests/support/childprocess.h"
#include "tests/support/wait.h"
#include "tests/support/workingdirectory.h"

using namespace std::chrono_literals;
using testing_support::ChildProcess;

namespace {

constexpr int kPort = 23120;
const std::string kEndpoint = "iiop://127.0.0.1:" + std::to_string(kPort);
constexpr double kMeasureSeconds = 5.0;

double clockSeconds(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double threadCpuSeconds(pthread_t thread) {
  clockid_t clock{};
  pthread_getcpuclockid(thread, &clock);
  return clockSeconds(clock);
}

std::atomic<unsigned long> cycles{0};
void countCycles(platform::trace::Moment moment, std::int32_t) {
  if (moment == platform::trace::Moment::PollCycleEnded) cycles.fetch_add(1, std::memory_order_relaxed);
}

enum Mode { CopyAllTrace, CopyAllQuiet, FollowOneTrace, FollowOneQuiet };
const char* const kModeNames[] = {"copy all, trace on", "copy all, trace off", "follow one, trace on",
                                  "follow one, trace off"};

// An execution manager, an emulator with the objects, and the middleware thread on a
// thread of our own (so that its CPU time can be read), its standard output swallowed.
class Execution {
 public:
  Execution(int objects, Mode mode)
      : dir_(std::filesystem::temp_directory_path() / ("lumorra-pollbench-" + std::to_string(getpid()))) {
    std::filesystem::create_directories(dir_);
    const bool follow = mode == FollowOneTrace || mode == FollowOneQuiet;
    const bool trace = mode == CopyAllTrace || mode == FollowOneTrace;
    std::ofstream(dir_ / "config.txt") << "TENA.ORBdefaultInitRef=" << kEndpoint
                                       << "\nTENA.executionName=bench\nTENA.sessionName=lumorra\n"
                                       << "Lumorra.pollingTrace=" << (trace ? "on" : "off") << "\n"
                                       << (follow ? "Lumorra.followObject=Quill" + std::to_string((objects + 1) / 2) + "\n"
                                                  : "");
    manager_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{EXECUTION_MANAGER_PATH, "--endpoint", kEndpoint, "--execution", "bench"}, dir_,
        dir_ / "manager.out", dir_ / "manager.err");
    testing_support::waitForText(dir_ / "manager.out", "Serving", 10s);
    emulator_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{QUILL_EMULATOR_PATH, "--endpoint", kEndpoint, "--execution", "bench", "--rate", "30",
                                 "--objects", std::to_string(objects), "--quiet"},
        dir_, dir_ / "emulator.out", dir_ / "emulator.err");
    testing_support::waitForText(dir_ / "emulator.out", "Publishing object " + std::to_string(objects) + ":", 60s);
    inDir_.emplace(dir_);
    savedCout_ = std::cout.rdbuf(sink_.rdbuf());
    thread_ = std::thread([] { middlewareThreadMain(nullptr); });
    // Every object discovered, and a second more to settle.
    discovered_ = testing_support::waitFor(
        [&] { return middlewareStatus().objects == static_cast<std::size_t>(objects); }, 60s);
    std::this_thread::sleep_for(1s);
  }
  ~Execution() {
    resignMiddlewareThreads();  // not the stop flag: that one is never cleared again
    thread_.join();
    std::cout.rdbuf(savedCout_);
    emulator_.reset();
    manager_.reset();
    inDir_.reset();
    std::filesystem::remove_all(dir_);
  }

  bool discovered() const { return discovered_; }
  pthread_t nativeThread() { return thread_.native_handle(); }

 private:
  std::filesystem::path dir_;
  std::optional<testing_support::WorkingDirectory> inDir_;
  std::unique_ptr<ChildProcess> manager_;
  std::unique_ptr<ChildProcess> emulator_;
  std::ofstream sink_{"/dev/null"};
  std::streambuf* savedCout_ = nullptr;
  std::thread thread_;
  bool discovered_ = false;
};

void BM_PollingCost(benchmark::State& state) {
  const int objects = static_cast<int>(state.range(0));
  const Mode mode = static_cast<Mode>(state.range(1));
  state.SetLabel(std::to_string(objects) + " objects at 30 Hz, " + kModeNames[mode]);
  for (auto _ : state) {
    Execution execution(objects, mode);
    if (!execution.discovered()) {
      state.SkipWithError("not every object was discovered within a minute");
      break;
    }
    platform::trace::setObserver(&countCycles);
    const unsigned long cycles0 = cycles.load();
    const double cpu0 = threadCpuSeconds(execution.nativeThread());
    const double process0 = clockSeconds(CLOCK_PROCESS_CPUTIME_ID);
    const double wall0 = clockSeconds(CLOCK_MONOTONIC);
    std::this_thread::sleep_for(std::chrono::duration<double>(kMeasureSeconds));
    const double wall = clockSeconds(CLOCK_MONOTONIC) - wall0;
    state.counters["thread_percent"] = 100.0 * (threadCpuSeconds(execution.nativeThread()) - cpu0) / wall;
    state.counters["process_percent"] = 100.0 * (clockSeconds(CLOCK_PROCESS_CPUTIME_ID) - process0) / wall;
    state.counters["cycles_per_s"] = static_cast<double>(cycles.load() - cycles0) / wall;
    platform::trace::setObserver(nullptr);
  }
}
BENCHMARK(BM_PollingCost)
    ->ArgsProduct({{1, 10, 100, 1000}, {CopyAllTrace, CopyAllQuiet, FollowOneTrace, FollowOneQuiet}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
