#pragma once
// A virtual X display of the test's own (Xvfb), so that screenshots show only the
// test's windows and never those of other tests running at the same time.

#include <sys/types.h>

#include <string>

namespace receivetest {

class PrivateDisplay {
 public:
  enum class Ending {
    WithThisObject,
    // For windows that live in static objects until the very end of the process (the
    // scene's view): the display ends when the process's last connection to it closes,
    // at the process's exit at the latest.
    WithThisProcess,
  };
  // Starts Xvfb on a free display number and points DISPLAY at it for this process and
  // the children it starts; ok() says whether that worked. The server ends by itself
  // once this process is gone (and with it the windows of children still on it), also
  // when the test dies before it could end it.
  explicit PrivateDisplay(Ending ending = Ending::WithThisObject);
  // With Ending::WithThisObject, ends the Xvfb (by its pid) and puts DISPLAY back.
  ~PrivateDisplay();
  PrivateDisplay(const PrivateDisplay&) = delete;
  PrivateDisplay& operator=(const PrivateDisplay&) = delete;

  bool ok() const { return !name_.empty(); }
  const std::string& name() const { return name_; }
  // Why it could not start.
  const std::string& problem() const { return problem_; }

 private:
  Ending ending_;
  pid_t pid_ = -1;
  void* connection_ = nullptr;  // held so that the server lives as long as this process needs it
  std::string name_;
  std::string problem_;
  std::string previousDisplay_;
  bool hadDisplay_ = false;
};

}  // namespace receivetest
