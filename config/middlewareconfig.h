#pragma once
// The middleware configuration file config.txt: key=value lines naming the execution,
// the session and the ORB default initial reference, plus Lumorra's own settings
// (keys "Lumorra.<name>"), which readers that do not know them pass over.

#include <iosfwd>
#include <string>
#include <vector>

inline constexpr const char* kMiddlewareConfigFileName = "config.txt";

class MiddlewareConfig {
 public:
  MiddlewareConfig();

  void setFileName(std::string name);
  // Where readFile writes its messages: standard output unless set; null keeps them back
  // (problems() still has them).
  void setMessageStream(std::ostream* stream) { messages_ = stream; }
  // Reads fileName; never throws. Problems are reported on standard output and the
  // values read so far are kept. A line longer than 1999 characters is passed over.
  void readFile();

  // What went wrong in the last readFile, one short line each ("config.txt not found",
  // a line passed over, a setting with a value it cannot take); empty when nothing did.
  const std::vector<std::string>& problems() const { return problems_; }
  bool fileFound() const { return fileFound_; }

  std::string getORBdefaultInitRef() const { return orbDefaultInitRef; }
  std::string getExecutionName() const { return executionName; }
  std::string getSessionName() const { return sessionName; }

  std::string fileName;
  std::string orbDefaultInitRef;
  std::string executionName;
  std::string sessionName;
  std::string orbListenEndpoints;
  double ltpLatitude = 0.0;
  double ltpLongitude = 0.0;
  double ltpAzimuth = 0.0;
  double ltpXFalseOrigin = 0.0;
  double ltpYFalseOrigin = 0.0;
  double ltpHeightOffset = 0.0;
  // "Lumorra.pollingTrace": on (the default) or off. Off silences the polling thread's
  // per-cycle lines ("Number of Quill = ...", "Stuff for Quill # ...").
  bool pollingTrace = true;
  // "Lumorra.followObject": the name of the one emulator object whose state the polling
  // thread copies (as its publisher names it, compared exactly: Quill1 is not Quill10).
  // Empty, the default, copies every object in list order, so the last one wins.
  std::string followObject;

 private:
  // Stores the value of a line whose key is one of the ten names; other lines change
  // nothing.
  void applyLine(const std::string& line);

  std::vector<std::string> problems_;
  bool fileFound_ = false;
  std::ostream* messages_;
};

// The text a setting of on/off has in config.txt.
inline const char* onOffText(bool on) { return on ? "on" : "off"; }
