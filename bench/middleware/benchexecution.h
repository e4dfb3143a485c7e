#pragma once
// What the middleware benchmarks run against, all on loopback: a scratch working
// directory with config.txt, an execution manager serving "bench" there, emulators, and
// the middleware thread on a thread of our own (so that its CPU time can be read) with
// its standard output swallowed. Everything ends with the object, the thread first.

#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "middleware/middlewarethread.h"
#include "tests/support/childprocess.h"
#include "tests/support/wait.h"
#include "tests/support/workingdirectory.h"

namespace bench_support {

inline double clockSeconds(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

inline double threadCpuSeconds(pthread_t thread) {
  clockid_t clock{};
  pthread_getcpuclockid(thread, &clock);
  return clockSeconds(clock);
}

class BenchExecution {
 public:
  // label names the scratch directory; moreConfig is appended to config.txt as it stands.
  BenchExecution(const std::string& label, const std::string& endpoint, const std::string& moreConfig = {})
      : endpoint_(endpoint),
        dir_(std::filesystem::temp_directory_path() / ("lumorra-" + label + "-" + std::to_string(getpid()))) {
    std::filesystem::create_directories(dir_);
    std::ofstream(dir_ / "config.txt") << "TENA.ORBdefaultInitRef=" << endpoint_
                                       << "\nTENA.executionName=bench\nTENA.sessionName=lumorra\n"
                                       << moreConfig;
    manager_ = std::make_unique<testing_support::ChildProcess>(
        std::vector<std::string>{EXECUTION_MANAGER_PATH, "--endpoint", endpoint_, "--execution", "bench"}, dir_,
        dir_ / "manager.out", dir_ / "manager.err");
    testing_support::waitForText(dir_ / "manager.out", "Serving", std::chrono::seconds(10));
  }
  ~BenchExecution() {
    if (thread_.joinable()) {
      resignMiddlewareThreads();  // not the stop flag: that one is never cleared again
      thread_.join();
      std::cout.rdbuf(savedCout_);
    }
    emulators_.clear();
    manager_.reset();
    inDir_.reset();  // out of the directory before it goes
    std::filesystem::remove_all(dir_);
  }
  BenchExecution(const BenchExecution&) = delete;
  BenchExecution& operator=(const BenchExecution&) = delete;

  // A quill-emulator in the execution with these options, once it has printed readyText.
  bool startEmulator(const std::vector<std::string>& options, const std::string& readyText,
                     std::chrono::seconds timeout) {
    std::vector<std::string> command{QUILL_EMULATOR_PATH, "--endpoint", endpoint_, "--execution", "bench", "--quiet"};
    command.insert(command.end(), options.begin(), options.end());
    const std::string name = "emulator" + std::to_string(emulators_.size() + 1);
    emulators_.push_back(std::make_unique<testing_support::ChildProcess>(command, dir_, dir_ / (name + ".out"),
                                                                         dir_ / (name + ".err")));
    return testing_support::waitForText(dir_ / (name + ".out"), readyText, timeout);
  }

  // The middleware thread, in the scratch directory, as "Join TENA" starts it.
  void startThread() {
    inDir_.emplace(dir_);
    savedCout_ = std::cout.rdbuf(sink_.rdbuf());
    thread_ = std::thread([] { middlewareThreadMain(nullptr); });
  }

  pthread_t nativeThread() { return thread_.native_handle(); }

 private:
  std::string endpoint_;
  std::filesystem::path dir_;
  std::optional<testing_support::WorkingDirectory> inDir_;
  std::unique_ptr<testing_support::ChildProcess> manager_;
  std::vector<std::unique_ptr<testing_support::ChildProcess>> emulators_;
  std::ofstream sink_{"/dev/null"};
  std::streambuf* savedCout_ = nullptr;
  std::thread thread_;
};

}  // namespace bench_support
