// Discovery time of the middleware across hosts of a test LAN (manager on A, emulator on
// B, the middleware thread in the probe on C), next to the same three processes on one
// host over loopback:
//   emulator first: from "Join TENA" (the probe's spawn) to the first emulator state in
//                   EmulatorState, the join included;
//   joiner first:   the probe has joined and polls; from the emulator's start to the first
//                   state, the emulator's own start and join included.
// Every run starts fresh processes; the figures are the median and the worst of the runs,
// in seconds. Aim: under 1 s median, under 2 s worst. All hosts are network namespaces
// (tests/support/lannetwork.h); the loopback runs use one of them too, so they share no
// ports with anything else on the machine.

#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>

#include "tests/support/childprocess.h"
#include "tests/support/lannetwork.h"

using namespace std::chrono_literals;
using testing_support::ChildProcess;
using testing_support::LanNetwork;
using testing_support::readLines;
using testing_support::readWholeFile;
using testing_support::waitForText;

namespace {

constexpr int kRuns = 9;

double monotonicSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

struct Seen {
  double sinceSpawn;
  double at;  // CLOCK_MONOTONIC, the same in every namespace of the machine
};

std::optional<Seen> seenIn(const std::filesystem::path& errFile) {
  for (const auto& line : readLines(errFile)) {
    if (line.rfind("SEEN ", 0) != 0) continue;
    std::istringstream in(line.substr(5));
    Seen seen{};
    if (in >> seen.sinceSpawn >> seen.at) return seen;
  }
  return std::nullopt;
}

class Run {
 public:
  Run(LanNetwork& lan, bool acrossHosts, int index)
      : lan_(lan),
        dir_(std::filesystem::temp_directory_path() /
             ("lumorra-lanbench-" + std::to_string(getpid()) + "-" + std::to_string(index))),
        manager_(0),
        emulator_(acrossHosts ? 1 : 0),
        joiner_(acrossHosts ? 2 : 0),
        endpoint_("iiop://" + (acrossHosts ? lan.address(0) : std::string("127.0.0.1")) + ":17200") {
    std::filesystem::create_directories(dir_);
    std::ofstream(dir_ / "config.txt") << "TENA.ORBdefaultInitRef=" << endpoint_
                                       << "\nTENA.executionName=bench\nTENA.sessionName=probe\n";
  }
  ~Run() {
    children_.clear();
    std::filesystem::remove_all(dir_);
  }

  // Seconds, or nothing when the state never arrived.
  std::optional<double> measure(bool emulatorFirst) {
    auto& manager = start(manager_, "manager",
                          {EXECUTION_MANAGER_PATH, "--endpoint", endpoint_, "--execution", "bench", "--seconds", "60"});
    if (!waitForText(manager.outFile(), "Serving", 15s)) return std::nullopt;
    if (emulatorFirst) {
      if (!startEmulator()) return std::nullopt;
      auto& probe = start(joiner_, "probe", {PROBE_PATH, "spawn", "await:15"});
      probe.waitForExit(60s);
      const auto seen = seenIn(probe.errFile());
      return seen ? std::optional<double>(seen->sinceSpawn) : std::nullopt;
    }
    auto& probe = start(joiner_, "probe", {PROBE_PATH, "spawn", "await:20"});
    // The manager counts the probe once they are in contact; the join is done soon after.
    if (!waitForText(manager.outFile(), "Participants in contact: 1", 15s)) return std::nullopt;
    std::this_thread::sleep_for(500ms);
    const double launched = monotonicSeconds();
    if (!startEmulator()) return std::nullopt;
    probe.waitForExit(60s);
    const auto seen = seenIn(probe.errFile());
    return seen ? std::optional<double>(seen->at - launched) : std::nullopt;
  }

 private:
  ChildProcess& start(int host, const std::string& label, const std::vector<std::string>& argv) {
    children_.push_back(std::make_unique<ChildProcess>(lan_.command(host, argv), dir_, dir_ / (label + ".out"),
                                                       dir_ / (label + ".err")));
    return *children_.back();
  }
  bool startEmulator() {
    auto& emulator = start(emulator_, "emulator",
                           {QUILL_EMULATOR_PATH, "--endpoint", endpoint_, "--execution", "bench", "--quiet", "--seconds",
                            "60"});
    return waitForText(emulator.outFile(), "Publishing", 15s);
  }

  LanNetwork& lan_;
  std::filesystem::path dir_;
  int manager_, emulator_, joiner_;
  std::string endpoint_;
  std::vector<std::unique_ptr<ChildProcess>> children_;
};

// Arguments: across hosts (1) or loopback (0); emulator first (1) or joiner first (0).
void BM_Discovery(benchmark::State& state) {
  if (const auto why = LanNetwork::unavailableReason()) {
    state.SkipWithError(("no test hosts on this machine: " + *why).c_str());
    return;
  }
  const bool acrossHosts = state.range(0) != 0;
  const bool emulatorFirst = state.range(1) != 0;
  for (auto _ : state) {
    LanNetwork lan(3);
    std::vector<double> seconds;
    int missed = 0;
    for (int i = 0; i < kRuns; ++i) {
      Run run(lan, acrossHosts, i);
      if (const auto t = run.measure(emulatorFirst)) {
        seconds.push_back(*t);
      } else {
        ++missed;
      }
    }
    std::sort(seconds.begin(), seconds.end());
    state.counters["runs"] = static_cast<double>(seconds.size());
    state.counters["missed"] = missed;
    if (!seconds.empty()) {
      state.counters["median_s"] = seconds[seconds.size() / 2];
      state.counters["worst_s"] = seconds.back();
      state.counters["best_s"] = seconds.front();
    }
  }
}

BENCHMARK(BM_Discovery)
    ->ArgNames({"across_hosts", "emulator_first"})
    ->Args({1, 1})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({0, 0})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
