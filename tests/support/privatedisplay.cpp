/*
 * Starts an Xvfb child that reports its own display number through a pipe, reads that number
 * before a deadline, points DISPLAY at it and opens one X connection that keeps the -terminate
 * server alive. The constructor stops at the first failure and stores the reason in problem_,
 * leaving name_ empty so ok() is false. The destructor closes the connection, terminates and reaps
 * the child and restores DISPLAY. With Ending::WithThisProcess it does none of this.
 */
#include "tests/support/privatedisplay.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <vector>

extern char** environ;

namespace receivetest {

PrivateDisplay::PrivateDisplay(Ending ending) : ending_(ending) {
  if (const char* display = std::getenv("DISPLAY")) {
    hadDisplay_ = true;
    previousDisplay_ = display;
  }
  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0) {
    problem_ = "no pipe";
    return;
  }
  // Xvfb picks a free display number itself and writes it to this descriptor.
  const std::string fd = std::to_string(pipeEnds[1]);
  std::vector<std::string> words = {"Xvfb", "-displayfd", fd, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"};
  // Ends the server when its last client has gone.
  words.push_back("-terminate");
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Only the parent reads; the child keeps just the write end, whose descriptor number it was
  // given on the command line.
  posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const int spawned = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeEnds[1]);
  if (spawned != 0) {
    pid_ = -1;
    ::close(pipeEnds[0]);
    problem_ = "cannot start Xvfb";
    return;
  }
  std::string number;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd waiting{pipeEnds[0], POLLIN, 0};
    // Polls in 200 ms slices so the 30-second deadline is checked even while Xvfb writes nothing.
    if (::poll(&waiting, 1, 200) <= 0) continue;
    char c = 0;
    if (::read(pipeEnds[0], &c, 1) != 1) break;
    // The number ends at a newline: "99\n" gives the display name ":99".
    if (c == '\n') break;
    number += c;
  }
  ::close(pipeEnds[0]);
  if (number.empty()) {
    problem_ = "Xvfb did not report its display";
    return;
  }
  name_ = ":" + number;
  ::setenv("DISPLAY", name_.c_str(), 1);
  // The server lives while this connection does: until the destructor, or with
  // Ending::WithThisProcess (never closed on purpose) until the process exits.
  connection_ = XOpenDisplay(name_.c_str());
  if (connection_ == nullptr) {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
    name_.clear();
    problem_ = "cannot connect to the new Xvfb";
  }
}

PrivateDisplay::~PrivateDisplay() {
  if (ending_ == Ending::WithThisProcess) return;
  if (connection_ != nullptr) XCloseDisplay(static_cast<Display*>(connection_));
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  if (hadDisplay_) {
    ::setenv("DISPLAY", previousDisplay_.c_str(), 1);
  } else {
    ::unsetenv("DISPLAY");
  }
}

}  // namespace receivetest
