#pragma once
// The middleware thread's tests against real processes on loopback: a scratch folder per
// test with its config.txt, execution managers and emulators as child processes, and the
// middleware probe (tests/support/middlewareprobe.cpp) that runs the thread by a script.
// Each test uses ports of its own, so tests can run side by side.
//
// The test target defines MIDDLEWARE_PROBE_PATH, EXECUTION_MANAGER_PATH and
// QUILL_EMULATOR_PATH.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/childprocess.h"
#include "tests/support/testfolder.h"

namespace middlewaretest {

inline std::string endpointAt(int port) { return "iiop://127.0.0.1:" + std::to_string(port); }

// config.txt for the execution at the port, joined as session "probe".
inline std::string configFor(int port, const std::string& execution = "alpha") {
  return "TENA.ORBdefaultInitRef=" + endpointAt(port) + "\nTENA.executionName=" + execution +
         "\nTENA.sessionName=probe\n";
}

class MiddlewareProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testing_support::makeTestFolder("mwthread");
  }
  void TearDown() override {
    children_.clear();
    if (!HasFailure()) std::filesystem::remove_all(dir_);
  }

  void writeConfig(const std::string& text) { std::ofstream(dir_ / "config.txt") << text; }
  void writeConfigFor(int port, const std::string& execution) { writeConfig(configFor(port, execution)); }

  testing_support::ChildProcess& start(const std::string& label, const std::vector<std::string>& argv) {
    children_.push_back(std::make_unique<testing_support::ChildProcess>(argv, dir_, dir_ / (label + ".out"),
                                                                        dir_ / (label + ".err")));
    return *children_.back();
  }

  testing_support::ChildProcess& startManager(const std::string& label, int port, const std::string& execution) {
    using namespace std::chrono_literals;
    auto& manager = start(label, {EXECUTION_MANAGER_PATH, "--endpoint", endpointAt(port), "--execution", execution,
                                  "--seconds", "60"});
    EXPECT_TRUE(testing_support::waitForText(manager.outFile(), "Serving execution", 10s))
        << testing_support::readWholeFile(manager.errFile());
    return manager;
  }

  // Publishes at 30 Hz for at most a minute; extra options say what.
  testing_support::ChildProcess& startEmulator(const std::string& label, int port, const std::string& execution,
                                               const std::vector<std::string>& extra) {
    using namespace std::chrono_literals;
    std::vector<std::string> argv = {QUILL_EMULATOR_PATH, "--endpoint", endpointAt(port), "--execution", execution,
                                     "--quiet", "--seconds", "60", "--rate", "30"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    auto& emulator = start(label, argv);
    EXPECT_TRUE(testing_support::waitForText(emulator.outFile(), "Publishing object", 10s))
        << testing_support::readWholeFile(emulator.errFile());
    return emulator;
  }

  // Runs the probe with its script; with wait, until it ends, which it must do cleanly.
  testing_support::ChildProcess& runProbe(const std::vector<std::string>& steps, bool wait = true) {
    using namespace std::chrono_literals;
    std::vector<std::string> argv = {MIDDLEWARE_PROBE_PATH};
    argv.insert(argv.end(), steps.begin(), steps.end());
    auto& probe = start("probe", argv);
    if (wait) {
      EXPECT_EQ(probe.waitForExit(60s), std::optional<int>(0)) << testing_support::readWholeFile(probe.errFile());
    }
    return probe;
  }

  // The probe's lines on standard error that start with the word and a blank, without them.
  static std::vector<std::string> probeLines(const testing_support::ChildProcess& probe, const std::string& word) {
    std::vector<std::string> lines;
    for (const auto& line : testing_support::readLines(probe.errFile())) {
      if (line.rfind(word + " ", 0) == 0) lines.push_back(line.substr(word.size() + 1));
    }
    return lines;
  }

  std::filesystem::path dir_;

 private:
  std::vector<std::unique_ptr<testing_support::ChildProcess>> children_;
};

}  // namespace middlewaretest
