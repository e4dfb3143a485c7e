#pragma once
// How the emulated objects move: a circle, a straight line, or a trajectory read from a
// CSV file. Each gives the twelve attributes of object k at time t.

#include <string>
#include <vector>

#include "platform/tena/quillemulator.h"

struct CircleMotion {
  double centreX = 0.0;
  double centreY = 0.0;
  double radius = 150.0;
  double height = 25.0;
  double periodSeconds = 40.0;
};

struct LineMotion {
  double startX = 0.0;
  double startY = -300.0;
  double height = 25.0;
  double headingDegrees = 0.0;  // 0 along +Y, 90 along +X
  double speed = 10.0;           // units per second
};

// Rows of "time,attribute1,...,pitch" (13 numbers); blank lines, lines starting with
// '#' and a header line without numbers are skipped. Throws std::runtime_error for a
// file that cannot be read, a row with the wrong number of fields, times that go
// backwards, or a file without rows.
struct Trajectory {
  std::vector<double> times;
  std::vector<Brevik::QuillEmulator::PublicationStateValues> rows;
  bool loop = false;
};
Trajectory readTrajectory(const std::string& fileName);

// Object k (1-based) of n on the circle: the objects are spread evenly around it. The
// attribute fields carry: attribute1 the monotonic clock at publication in seconds
// (filled in by the caller), attribute2 the object number, attribute3 a wrapping update
// counter, attribute7..9 the velocity.
Brevik::QuillEmulator::PublicationStateValues circleState(const CircleMotion& m, int k, int n, double t);
// Object k of n on the line: the objects travel side by side, 10 units apart.
Brevik::QuillEmulator::PublicationStateValues lineState(const LineMotion& m, int k, int n, double t);
// The trajectory's state at time t, interpolated between rows; held at the last row
// (or wrapped, when looping).
Brevik::QuillEmulator::PublicationStateValues trajectoryState(const Trajectory& tr, double t);
