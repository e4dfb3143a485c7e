// What the polling thread costs against the number of emulator objects in the execution
// (1, 10, 100, 1000, each published at 30 Hz by one emulator on loopback): its share of
// one core and its cycles per second, copying every object (as without
// Lumorra.followObject) or following one, each with the per-cycle trace on and off.
// process_percent is the whole benchmark process, so that work moved from the thread
// into the middleware's own threads would show. Run once: each benchmark is one
// measurement.

#include <benchmark/benchmark.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "bench/middleware/benchexecution.h"
#include "middleware/middlewarestatus.h"
#include "platform/trace/latencytrace.h"
#include "tests/support/wait.h"

using namespace std::chrono_literals;

namespace {

constexpr int kPort = 23120;
const std::string kEndpoint = "iiop://127.0.0.1:" + std::to_string(kPort);
constexpr double kMeasureSeconds = 5.0;

std::atomic<unsigned long> cycles{0};
void countCycles(platform::trace::Moment moment, std::int32_t) {
  if (moment == platform::trace::Moment::PollCycleEnded) cycles.fetch_add(1, std::memory_order_relaxed);
}

enum Mode { CopyAllTrace, CopyAllQuiet, FollowOneTrace, FollowOneQuiet };
const char* const kModeNames[] = {"copy all, trace on", "copy all, trace off", "follow one, trace on",
                                  "follow one, trace off"};

// An emulator with the objects, and the middleware thread once it has discovered them
// all (and a second more to settle).
class Execution : public bench_support::BenchExecution {
 public:
  Execution(int objects, Mode mode) : BenchExecution("pollbench", kEndpoint, configFor(objects, mode)) {
    startEmulator({"--rate", "30", "--objects", std::to_string(objects)},
                  "Publishing object " + std::to_string(objects) + ":", 60s);
    startThread();
    discovered_ = testing_support::waitFor(
        [&] { return middlewareStatus().objects == static_cast<std::size_t>(objects); }, 60s);
    std::this_thread::sleep_for(1s);
  }
  bool discovered() const { return discovered_; }

 private:
  static std::string configFor(int objects, Mode mode) {
    const bool follow = mode == FollowOneTrace || mode == FollowOneQuiet;
    const bool trace = mode == CopyAllTrace || mode == FollowOneTrace;
    return std::string("Lumorra.pollingTrace=") + (trace ? "on" : "off") + "\n" +
           (follow ? "Lumorra.followObject=Quill" + std::to_string((objects + 1) / 2) + "\n" : "");
  }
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
    const double cpu0 = bench_support::threadCpuSeconds(execution.nativeThread());
    const double process0 = bench_support::clockSeconds(CLOCK_PROCESS_CPUTIME_ID);
    const double wall0 = bench_support::clockSeconds(CLOCK_MONOTONIC);
    std::this_thread::sleep_for(std::chrono::duration<double>(kMeasureSeconds));
    const double wall = bench_support::clockSeconds(CLOCK_MONOTONIC) - wall0;
    state.counters["thread_percent"] = 100.0 * (bench_support::threadCpuSeconds(execution.nativeThread()) - cpu0) / wall;
    state.counters["process_percent"] = 100.0 * (bench_support::clockSeconds(CLOCK_PROCESS_CPUTIME_ID) - process0) / wall;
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
