#include "scene/terrainfollowing.h"

// Placeholder until terrain following is built.
osg::Quat terrainAttitude;
void followTerrain() {}
void quatToEuler(double, double, double, double, double& a1, double& a2, double& a3) { a1 = a2 = a3 = 0.0; }
void eulerToQuat(double, double, double, double& w, double& x, double& y, double& z) {
  w = 1.0;
  x = y = z = 0.0;
}
