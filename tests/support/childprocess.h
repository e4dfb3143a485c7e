#pragma once
// Test helpers: programs started as child processes with their output in files, and
// bounded waits on those files.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

class ChildProcess {
 public:
  // Starts argv[0] with the working directory cwd, standard output and standard error
  // written to the two files.
  ChildProcess(const std::vector<std::string>& argv, const std::filesystem::path& cwd,
               const std::filesystem::path& outFile, const std::filesystem::path& errFile);
  // Kills the child if it still runs.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  void sendSignal(int signal);
  // The exit status, or nothing if the child still runs after the timeout. -signal when
  // killed by a signal.
  std::optional<int> waitForExit(std::chrono::milliseconds timeout);

  const std::filesystem::path& outFile() const { return out_; }
  const std::filesystem::path& errFile() const { return err_; }

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
  std::filesystem::path out_;
  std::filesystem::path err_;
};

std::string readWholeFile(const std::filesystem::path& file);
std::vector<std::string> readLines(const std::filesystem::path& file);
// True once the file contains the text; false when the timeout passed first.
bool waitForText(const std::filesystem::path& file, const std::string& text, std::chrono::milliseconds timeout);

}  // namespace testing_support
