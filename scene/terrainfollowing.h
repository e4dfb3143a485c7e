#pragma once
// Places the vehicle at the emulator's position and tilts it to the terrain below.
//
// Axes: X and Y span the ground, Z points up. Euler angles are in radians: a1 about Z
// (yaw), a2 about Y (roll), a3 about X (pitch), composed as q = qZ(a1) * qY(a2) * qX(a3).

#include <osg/Quat>

// The attitude given to the vehicle on the last frame that found terrain below it.
extern osg::Quat terrainAttitude;

// Once per frame, before rendering: moves vehicleTransform to the emulator's position
// (kept to single precision) and sets its attitude to the tilt of the highest terrain
// surface below it with the emulator's yaw, roll and pitch added. Without terrain
// below, only the position changes. A state that gives no finite placement (NaN or
// infinite values, a coordinate beyond single precision) changes nothing; the first
// of a run of them, and the first usable state after it, are reported at the notice
// level.
void followTerrain();

// Inverse of eulerToQuat for a2 strictly inside (-pi/2, pi/2). At a2 = +-pi/2 (a
// horizontal surface normal) the angles stay finite.
void quatToEuler(double w, double x, double y, double z, double& a1, double& a2, double& a3);
void eulerToQuat(double a1, double a2, double a3, double& w, double& x, double& y, double& z);
