#include "scene/terrainfollowing.h"

#include <algorithm>
#include <cmath>

#include <osg/Vec3d>
#include <osg/ref_ptr>
#include <osgUtil/IntersectionVisitor>
#include <osgUtil/LineSegmentIntersector>

#include "scene/emulatorstate.h"
#include "scene/sceneobjects.h"

osg::Quat terrainAttitude;

namespace {

// Terrain is only searched between these heights.
constexpr double segmentTop = 9999.0;
constexpr double segmentBottom = -9999.0;

// The emulator's coordinates are carried in single precision, as the vehicle's
// placement always has been. Kept out of line: GCC 12's vectoriser folds an inlined
// double -> float -> double round trip of neighbouring values into no conversion at all.
[[gnu::noinline]] float toSingle(double value) { return static_cast<float>(value); }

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
  const double x = toSingle(EmulatorState.posX);
  const double y = toSingle(EmulatorState.posY);
  const double z = toSingle(EmulatorState.posZ);
  vehicleTransform->setPosition(osg::Vec3d(x, y, z));

  // The line-segment intersector descends the k-d trees that the model loader builds
  // for the terrain's geometry, so a frame does not pay for a walk over every
  // triangle. Its hits are ordered from the segment's start: the first is the highest
  // surface below the vehicle.
  osg::ref_ptr<osgUtil::LineSegmentIntersector> intersector =
      new osgUtil::LineSegmentIntersector(osg::Vec3d(x, y, segmentTop), osg::Vec3d(x, y, segmentBottom));
  osgUtil::IntersectionVisitor visitor(intersector.get());
  terrainModel->accept(visitor);
  if (!intersector->containsIntersections()) return;

  const osg::Vec3d normal(intersector->getIntersections().begin()->getLocalIntersectNormal());
  terrainAttitude.makeRotate(osg::Vec3d(0.0, 0.0, 1.0), normal);

  double a1 = 0.0;
  double a2 = 0.0;
  double a3 = 0.0;
  quatToEuler(terrainAttitude.w(), terrainAttitude.x(), terrainAttitude.y(), terrainAttitude.z(), a1, a2, a3);
  a1 += EmulatorState.yaw;
  a2 += EmulatorState.roll;
  a3 += EmulatorState.pitch;
  eulerToQuat(a1, a2, a3, terrainAttitude.w(), terrainAttitude.x(), terrainAttitude.y(), terrainAttitude.z());
  vehicleTransform->setAttitude(terrainAttitude);
}
