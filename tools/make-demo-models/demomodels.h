#pragma once
// Models for the demo scene and for tests: a terrain with hills, a valley and four
// coloured landmark towers, and a small vehicle.
//
// The terrain is a square height field centred on the origin, X east, Y north, Z up.
// A valley runs north to south through the origin, its floor at height 0 there, so a
// vehicle at the origin looks north along the valley towards the red tower. Blue
// stands east, yellow south and magenta west. Ground colour follows height: green
// valley floor, brown slopes, grey rock, white tops.

#include <string>

#include <osg/Node>
#include <osg/ref_ptr>

namespace demomodels {

struct TerrainShape {
  int cellsPerSide = 256;  // two triangles per cell
  double size = 4096.0;    // edge length in scene units
  bool landmarks = true;
};

// Terrain height at (x, y), the same surface the terrain model is built from.
double terrainHeight(double x, double y);

osg::ref_ptr<osg::Node> makeTerrain(const TerrainShape& shape = {});
osg::ref_ptr<osg::Node> makeVehicle();

// Writes a model in any format the model library writes (.osgb, .osgt, ...). The file
// appears complete or not at all: it is written under a temporary name and renamed.
bool writeModel(const osg::Node& node, const std::string& fileName);

}  // namespace demomodels
