/*
 * Computes the twelve attributes of emulated object k at time t in one of three ways. Circle and
 * line motion are closed-form functions of time, while a CSV trajectory is parsed once by
 * readTrajectory into two parallel vectors (times and rows) and then sampled by trajectoryState.
 * Both trajectory functions walk every attribute through QUILL_EMULATOR_ATTRIBUTES, which hands
 * each (type, name) pair to a local macro, so floating-point and integer attributes share one code
 * path. trajectoryState relies on what readTrajectory guarantees: at least one row, equally long
 * vectors and times that never decrease.
 */
#include "tools/quill-emulator/motion.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <type_traits>

namespace {

constexpr double kPi = 3.141592653589793;

double lerp(double a, double b, double f) { return a + (b - a) * f; }

// An integer attribute (attribute3) is a count: taken from the earlier row, not blended.
template <typename T>
T blend(T a, T b, double f) {
  if constexpr (std::is_floating_point_v<T>) {
    return lerp(a, b, f);
  } else {
    return a;
  }
}

// An integer column is rounded to the nearest value, with halves going away from zero: 2.5 gives 3
// and -2.5 gives -3.
template <typename T>
T fromColumn(double value) {
  if constexpr (std::is_floating_point_v<T>) {
    return value;
  } else {
    return static_cast<T>(std::lround(value));
  }
}

}  // namespace

Brevik::QuillEmulator::PublicationStateValues circleState(const CircleMotion& m, int k, int n, double t) {
  const double omega = 2.0 * kPi / m.periodSeconds;
  // Object k starts (k - 1)/n of a turn ahead of object 1. With n = 4, object 3 is offset by π, on
  // the opposite side of the circle.
  const double phase = omega * t + 2.0 * kPi * (k - 1) / n;
  Brevik::QuillEmulator::PublicationStateValues v;
  v.attribute2 = k;
  v.posX = m.centreX + m.radius * std::cos(phase);
  v.posY = m.centreY + m.radius * std::sin(phase);
  v.posZ = m.height;
  // The velocity is the time derivative of the position, so its magnitude is radius × omega. A
  // radius of 150 over 40 s gives about 23.6 units per second.
  v.attribute7 = -m.radius * omega * std::sin(phase);
  v.attribute8 = m.radius * omega * std::cos(phase);
  v.attribute9 = 0.0;
  // Counter-clockwise travel; yaw 0 faces +Y as on the line.
  v.yaw = std::remainder(phase, 2.0 * kPi);
  return v;
}

Brevik::QuillEmulator::PublicationStateValues lineState(const LineMotion& m, int k, int, double t) {
  const double heading = m.headingDegrees * kPi / 180.0;
  const double dirX = std::sin(heading);
  const double dirY = std::cos(heading);
  // Objects are spaced to the right of the direction of travel. At heading 0, object 2 runs 10
  // units further along +X than object 1.
  const double side = 10.0 * (k - 1);
  Brevik::QuillEmulator::PublicationStateValues v;
  v.attribute2 = k;
  v.posX = m.startX + dirX * m.speed * t + dirY * side;
  v.posY = m.startY + dirY * m.speed * t - dirX * side;
  v.posZ = m.height;
  v.attribute7 = dirX * m.speed;
  v.attribute8 = dirY * m.speed;
  v.yaw = -heading;
  return v;
}

Trajectory readTrajectory(const std::string& fileName) {
  std::ifstream in(fileName);
  if (!in) throw std::runtime_error("cannot read trajectory file " + fileName);
  Trajectory tr;
  std::string line;
  int lineNumber = 0;
  while (std::getline(in, line)) {
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Skips lines that are empty or only whitespace, and lines whose first non-blank character is
    // '#'.
    if (line.find_first_not_of(" \t") == std::string::npos || line[line.find_first_not_of(" \t")] == '#') continue;
    std::vector<double> fields;
    std::stringstream cells(line);
    std::string cell;
    bool numeric = true;
    while (std::getline(cells, cell, ',')) {
      char* end = nullptr;
      const double value = std::strtod(cell.c_str(), &end);
      // An empty cell, or one that does not start with a number, marks the whole row as
      // non-numeric.
      if (end == cell.c_str()) {
        numeric = false;
        break;
      }
      fields.push_back(value);
    }
    // Only a line before the first row whose first cell is not a number counts as a header. A text
    // line anywhere else throws.
    if (!numeric && tr.rows.empty() && fields.empty()) continue;  // header
    if (!numeric || fields.size() != 1 + Brevik::QuillEmulator::kAttributeCount) {
      throw std::runtime_error(fileName + ":" + std::to_string(lineNumber) + ": expected " +
                               std::to_string(1 + Brevik::QuillEmulator::kAttributeCount) +
                               " numbers (time and twelve attributes)");
    }
    // Equal times are allowed; only a decrease is rejected.
    if (!tr.times.empty() && fields[0] < tr.times.back()) {
      throw std::runtime_error(fileName + ":" + std::to_string(lineNumber) + ": time goes backwards");
    }
    // The columns after the time are the attributes in their order; an integer one is
    // rounded.
    Brevik::QuillEmulator::PublicationStateValues v;
    std::size_t column = 1;
#define LUMORRA_FROM_COLUMN(type, name) v.name = fromColumn<type>(fields[column++]);
    QUILL_EMULATOR_ATTRIBUTES(LUMORRA_FROM_COLUMN)
#undef LUMORRA_FROM_COLUMN
    tr.times.push_back(fields[0]);
    tr.rows.push_back(v);
  }
  if (tr.rows.empty()) throw std::runtime_error(fileName + ": no trajectory rows");
  return tr;
}

Brevik::QuillEmulator::PublicationStateValues trajectoryState(const Trajectory& tr, double t) {
  const double first = tr.times.front();
  const double span = tr.times.back() - first;
  double at = first + t;
  // t counts from the first row's time. When looping with times 0 to 10, t = 23 samples time 3.
  if (tr.loop && span > 0.0) at = first + std::fmod(t, span);
  if (at <= first) return tr.rows.front();
  if (at >= tr.times.back()) return tr.rows.back();
  std::size_t i = 1;
  while (tr.times[i] < at) ++i;
  const double t0 = tr.times[i - 1];
  const double t1 = tr.times[i];
  // With t0 = 2, t1 = 4 and at = 3, f is 0.5.
  const double f = t1 > t0 ? (at - t0) / (t1 - t0) : 1.0;
  const auto& a = tr.rows[i - 1];
  const auto& b = tr.rows[i];
  Brevik::QuillEmulator::PublicationStateValues v;
#define LUMORRA_BLEND(type, name) v.name = blend(a.name, b.name, f);
  QUILL_EMULATOR_ATTRIBUTES(LUMORRA_BLEND)
#undef LUMORRA_BLEND
  return v;
}
