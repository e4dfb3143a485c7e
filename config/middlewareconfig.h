#pragma once
// The middleware configuration file config.txt: key=value lines naming the execution,
// the session and the ORB default initial reference.

#include <string>

class MiddlewareConfig {
 public:
  MiddlewareConfig() = default;

  void setFileName(std::string name);
  // Reads fileName; never throws. Problems are reported on standard output and the
  // values read so far are kept. A line longer than 1999 characters is passed over.
  void readFile();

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

 private:
  // Stores the value of a line whose key is one of the ten names; other lines change
  // nothing.
  void applyLine(const std::string& line);
};
