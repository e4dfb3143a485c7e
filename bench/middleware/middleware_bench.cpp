// How fast an emulator's publication reaches EmulatorState over loopback, next to
// Cyclone DDS's own round trip measured by ddsperf; and what the polling thread costs
// when idle and with one object at 60 Hz. Run once: each benchmark is one measurement.

#include <benchmark/benchmark.h>
#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "middleware/middlewarethread.h"
#include "state/emulatorstate.h"
#include "tests/support/childprocess.h"
#include "tests/support/workingdirectory.h"

using namespace std::chrono_literals;
using testing_support::ChildProcess;
using testing_support::readLines;
using testing_support::waitForText;

namespace {

constexpr int kPort = 23110;
const std::string kEndpoint = "iiop://127.0.0.1:" + std::to_string(kPort);

double monotonicSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double threadCpuSeconds(pthread_t thread) {
  clockid_t clock{};
  pthread_getcpuclockid(thread, &clock);
  timespec ts{};
  clock_gettime(clock, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

// A working directory with config.txt, an execution manager, and the middleware thread
// running on a thread of our own (so that its CPU time can be read), its standard output
// swallowed.
class JoinedThread {
 public:
  JoinedThread() : dir_(std::filesystem::temp_directory_path() / ("lumorra-mwbench-" + std::to_string(getpid()))) {
    std::filesystem::create_directories(dir_);
    std::ofstream(dir_ / "config.txt") << "TENA.ORBdefaultInitRef=" << kEndpoint
                                       << "\nTENA.executionName=bench\nTENA.sessionName=lumorra\n";
    manager_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{EXECUTION_MANAGER_PATH, "--endpoint", kEndpoint, "--execution", "bench"}, dir_,
        dir_ / "manager.out", dir_ / "manager.err");
    waitForText(dir_ / "manager.out", "Serving", 10s);
    inDir_.emplace(dir_);
    savedCout_ = std::cout.rdbuf(sink_.rdbuf());
    thread_ = std::thread([] { middlewareThreadMain(nullptr); });
    std::this_thread::sleep_for(1s);  // join and subscribe
  }
  ~JoinedThread() {
    resignMiddlewareThreads();  // not the stop flag: that one is never cleared again
    thread_.join();
    std::cout.rdbuf(savedCout_);
    emulator_.reset();
    manager_.reset();
    inDir_.reset();  // out of the directory before it goes
    std::filesystem::remove_all(dir_);
  }

  void startEmulator(const std::string& rate) {
    emulator_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{QUILL_EMULATOR_PATH, "--endpoint", kEndpoint, "--execution", "bench", "--rate", rate,
                                 "--quiet"},
        dir_, dir_ / "emulator.out", dir_ / "emulator.err");
    waitForText(dir_ / "emulator.out", "Publishing", 10s);
  }

  pthread_t nativeThread() { return thread_.native_handle(); }

 private:
  std::filesystem::path dir_;
  std::optional<testing_support::WorkingDirectory> inDir_;
  std::unique_ptr<ChildProcess> manager_;
  std::unique_ptr<ChildProcess> emulator_;
  std::ofstream sink_{"/dev/null"};
  std::streambuf* savedCout_ = nullptr;
  std::thread thread_;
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
      const double cpu0 = threadCpuSeconds(joined.nativeThread());
      const double wall0 = monotonicSeconds();
      std::this_thread::sleep_for(5s);
      return 100.0 * (threadCpuSeconds(joined.nativeThread()) - cpu0) / (monotonicSeconds() - wall0);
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
