#include "scene/terrainfollowing.h"

#include <algorithm>
#include <cmath>

#include <osg/Notify>
#include <osg/Vec3d>
#include <osg/ref_ptr>
#include <osgUtil/IntersectionVisitor>
#include <osgUtil/LineSegmentIntersector>

#include "scene/sceneobjects.h"
#include "state/emulatorstate.h"

osg::Quat terrainAttitude;

namespace {

// Terrain is only searched between these heights.
constexpr double segmentTop = 9999.0;
constexpr double segmentBottom = -9999.0;

// The emulator's coordinates are carried in single precision, as the vehicle's
// placement always has been. Kept out of line: GCC 12's vectoriser folds an inlined
// double -> float -> double round trip of neighbouring values into no conversion at all.
[[gnu::noinline]] float toSingle(double value) { return static_cast<float>(value); }

// Set while the emulator's states give no finite placement, so that an episode of bad
// states is reported once, not on every frame.
bool holdingLastPlacement = false;

bool isFinite(const osg::Vec3d& v) { return std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z()); }
bool isFinite(const osg::Quat& q) {
  return std::isfinite(q.x()) && std::isfinite(q.y()) && std::isfinite(q.z()) && std::isfinite(q.w());
}

void holdPlacement(const osg::Vec3d& position, double yaw, double roll, double pitch) {
  if (holdingLastPlacement) return;
  holdingLastPlacement = true;
  osg::notify(osg::NOTICE) << "Emulator state gives no finite placement (position " << position.x() << ", "
                           << position.y() << ", " << position.z() << "; yaw " << yaw << ", roll " << roll
                           << ", pitch " << pitch << "); the vehicle stays where it was." << std::endl;
}

void followAgain() {
  if (!holdingLastPlacement) return;
  holdingLastPlacement = false;
  osg::notify(osg::NOTICE) << "Emulator state gives a finite placement again; the vehicle follows it." << std::endl;
}

}  // namespace

void quatToEuler(double w, double x, double y, double z, double& a1, double& a2, double& a3) {
  const double ww = w * w;
  const double xx = x * x;
  const double yy = y * y;
  const double zz = z * z;
  a1 = std::atan2(2.0 * (x * y + z * w), ww + xx - yy - zz);
  // A surface normal lying exactly in the horizontal plane gives a sine of +-1, and
  // rounding may push it just past that; asin would then yield NaN and the vehicle
  // would vanish for the frame.
  a2 = std::asin(std::clamp(-2.0 * (x * z - y * w), -1.0, 1.0));
  a3 = std::atan2(2.0 * (y * z + x * w), ww - xx - yy + zz);
}

void eulerToQuat(double a1, double a2, double a3, double& w, double& x, double& y, double& z) {
  const double c1 = std::cos(a1 / 2.0);
  const double s1 = std::sin(a1 / 2.0);
  const double c2 = std::cos(a2 / 2.0);
  const double s2 = std::sin(a2 / 2.0);
  const double c3 = std::cos(a3 / 2.0);
  const double s3 = std::sin(a3 / 2.0);
  w = c1 * c2 * c3 + s1 * s2 * s3;
  x = c1 * c2 * s3 - s1 * s2 * c3;
  y = c1 * s2 * c3 + s1 * c2 * s3;
  z = s1 * c2 * c3 - c1 * s2 * s3;
}

void followTerrain() {
  // A value from the network must not reach the scene graph unless it places the
  // vehicle somewhere: NaN or infinite values, or a coordinate beyond single
  // precision, would give the culling and every streamed frame NaN matrices. Such a
  // state leaves the vehicle's placement as the last usable state set it.
  const osg::Vec3d position(toSingle(EmulatorState.posX), toSingle(EmulatorState.posY), toSingle(EmulatorState.posZ));
  const double yaw = EmulatorState.yaw;
  const double roll = EmulatorState.roll;
  const double pitch = EmulatorState.pitch;
  if (!isFinite(position)) {
    holdPlacement(position, yaw, roll, pitch);
    return;
  }

  // The line-segment intersector descends the k-d trees that the model loader builds
  // for the terrain's geometry, so a frame does not pay for a walk over every
  // triangle. Its hits are ordered from the segment's start: the first is the highest
  // surface below the vehicle.
  osg::ref_ptr<osgUtil::LineSegmentIntersector> intersector = new osgUtil::LineSegmentIntersector(
      osg::Vec3d(position.x(), position.y(), segmentTop), osg::Vec3d(position.x(), position.y(), segmentBottom));
  osgUtil::IntersectionVisitor visitor(intersector.get());
  terrainModel->accept(visitor);
  if (!intersector->containsIntersections()) {
    // The attitude stays; the angles are not used.
    followAgain();
    vehicleTransform->setPosition(position);
    return;
  }

  const osg::Vec3d normal(intersector->getIntersections().begin()->getLocalIntersectNormal());
  osg::Quat attitude;
  attitude.makeRotate(osg::Vec3d(0.0, 0.0, 1.0), normal);

  double a1 = 0.0;
  double a2 = 0.0;
  double a3 = 0.0;
  quatToEuler(attitude.w(), attitude.x(), attitude.y(), attitude.z(), a1, a2, a3);
  a1 += yaw;
  a2 += roll;
  a3 += pitch;
  eulerToQuat(a1, a2, a3, attitude.w(), attitude.x(), attitude.y(), attitude.z());
  if (!isFinite(attitude)) {
    holdPlacement(position, yaw, roll, pitch);
    return;
  }
  followAgain();
  terrainAttitude = attitude;
  vehicleTransform->setPosition(position);
  vehicleTransform->setAttitude(terrainAttitude);
}
