#pragma once
// Places the vehicle at the emulator's position and tilts it to the terrain below.

#include <osg/Quat>

extern osg::Quat terrainAttitude;

void followTerrain();
void quatToEuler(double w, double x, double y, double z, double& a1, double& a2, double& a3);
void eulerToQuat(double a1, double a2, double a3, double& w, double& x, double& y, double& z);
