// How fast an emulator's publication reaches EmulatorState over loopback, next to
// Cyclone DDS's own round trip measured by ddsperf; and what the polling thread costs
// when idle and with one object at 60 Hz. Run once: each benchmark is one measurement.

#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "bench/middleware/benchexecution.h"
#include "state/emulatorstate.h"
#include "tests/support/childprocess.h"

using namespace std::chrono_literals;
using testing_support::ChildProcess;
using testing_support::readLines;

namespace {

constexpr int kPort = 23110;
const std::string kEndpoint = "iiop://127.0.0.1:" + std::to_string(kPort);

double monotonicSeconds() { return bench_support::clockSeconds(CLOCK_MONOTONIC); }

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

// The execution with the middleware thread joined, given a second to join and subscribe.
class JoinedThread : public bench_support::BenchExecution {
 public:
  JoinedThread() : BenchExecution("mwbench", kEndpoint) {
    startThread();
    std::this_thread::sleep_for(1s);
  }
  void startEmulator(const std::string& rate) { BenchExecution::startEmulator({"--rate", rate}, "Publishing", 10s); }
};

// The emulator stamps attribute1 with the monotonic clock when it publishes; watching
// EmulatorState for each new stamp gives the one-way latency through the middleware and
// the polling loop.
void BM_PublishToEmulatorState(benchmark::State& state) {
  for (auto _ : state) {
    JoinedThread joined;
    joined.startEmulator("200");
    std::vector<double> latencies;
    double last = EmulatorState.attribute1;
    const double end = monotonicSeconds() + 10.0;
    while (monotonicSeconds() < end) {
      const double stamp = EmulatorState.attribute1;
      if (stamp != last) {
        latencies.push_back(monotonicSeconds() - stamp);
        last = stamp;
      }
      std::this_thread::yield();
    }
    if (latencies.size() > 10) latencies.erase(latencies.begin(), latencies.begin() + 10);  // discovery
    state.counters["samples"] = static_cast<double>(latencies.size());
    state.counters["median_us"] = percentile(latencies, 0.5) * 1e6;
    state.counters["p99_us"] = percentile(latencies, 0.99) * 1e6;
  }
}
BENCHMARK(BM_PublishToEmulatorState)->Iterations(1)->Unit(benchmark::kSecond);

// ddsperf ping/pong between two processes over the same kind of loopback-only
// configuration; the round trip halved compares with the one-way latency above.
void BM_DdsperfRoundTrip(benchmark::State& state) {
  for (auto _ : state) {
    const auto dir = std::filesystem::temp_directory_path() / ("lumorra-ddsperf-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    setenv("CYCLONEDDS_URI",
           "<CycloneDDS><Domain id=\"any\"><General><Interfaces><NetworkInterface name=\"lo\"/></Interfaces>"
           "<AllowMulticast>false</AllowMulticast></General><Discovery><ParticipantIndex>auto</ParticipantIndex>"
           "<MaxAutoParticipantIndex>9</MaxAutoParticipantIndex><Peers><Peer address=\"127.0.0.1\"/></Peers>"
           "</Discovery></Domain></CycloneDDS>",
           1);
    {
      ChildProcess pong({"/usr/bin/ddsperf", "-i", "199", "-D", "13", "pong"}, dir, dir / "pong.out", dir / "pong.err");
      std::this_thread::sleep_for(300ms);
      ChildProcess ping({"/usr/bin/ddsperf", "-i", "199", "-D", "11", "ping", "200Hz"}, dir, dir / "ping.out",
                        dir / "ping.err");
      ping.waitForExit(20s);
      pong.waitForExit(5s);
    }
    unsetenv("CYCLONEDDS_URI");
    std::vector<double> medians, p99s;
    const std::regex line(R"( 50% ([0-9.]+)us 90% [0-9.]+us 99% ([0-9.]+)us)");
    for (const auto& l : readLines(dir / "ping.out")) {
      std::smatch m;
      if (std::regex_search(l, m, line)) {
        medians.push_back(std::stod(m[1]));
        p99s.push_back(std::stod(m[2]));
      }
    }
    if (medians.size() > 1) {  // the first second includes discovery
      medians.erase(medians.begin());
      p99s.erase(p99s.begin());
    }
    state.counters["rtt_median_us"] = percentile(medians, 0.5);
    state.counters["rtt_p99_us"] = p99s.empty() ? 0.0 : *std::max_element(p99s.begin(), p99s.end());
    state.counters["seconds"] = static_cast<double>(medians.size());
    std::filesystem::remove_all(dir);
  }
}
BENCHMARK(BM_DdsperfRoundTrip)->Iterations(1)->Unit(benchmark::kSecond);

// CPU time of the polling thread, in percent of one core: first with nothing published,
// then with one object at 60 Hz.
void BM_PollingThreadCpu(benchmark::State& state) {
  for (auto _ : state) {
    JoinedThread joined;
    auto measure = [&] {
      const double cpu0 = bench_support::threadCpuSeconds(joined.nativeThread());
      const double wall0 = monotonicSeconds();
      std::this_thread::sleep_for(5s);
      return 100.0 * (bench_support::threadCpuSeconds(joined.nativeThread()) - cpu0) / (monotonicSeconds() - wall0);
    };
    state.counters["idle_percent"] = measure();
    joined.startEmulator("60");
    std::this_thread::sleep_for(1s);
    state.counters["one_object_60Hz_percent"] = measure();
  }
}
BENCHMARK(BM_PollingThreadCpu)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
