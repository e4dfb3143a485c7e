// The picture the system streams is the view from the camera on the vehicle: on the
// demo terrain, with the vehicle at a known place and yaw, the landmark towers show
// where a camera at (0, 2, 5) on the vehicle, tilted 2 degrees down and looking
// along the vehicle's +Y, must see them. The vehicle's own model never shows.
//
// Each case builds the one view of its process (CTest runs every case apart).
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <osg/Geode>
#include <osg/Geometry>

#include "lumorra-receive/framecheck.h"
#include "scene/sceneobjects.h"
#include "scene/scenethread.h"
#include "state/emulatorstate.h"
#include "tests/scene/streamedframes.h"
#include "tests/support/messageboxrecorder.h"
#include "tests/support/scenefixture.h"
#include "tests/support/workingdirectory.h"
#include "tools/make-demo-models/demomodels.h"

namespace fs = std::filesystem;

namespace {

constexpr double pi = std::numbers::pi;

// A vehicle model that would fill the middle of the picture if it were ever drawn: an
// unlit cyan slab from just ahead of the camera far along the vehicle's +Y.
osg::ref_ptr<osg::Node> makeConspicuousVehicle() {
  osg::ref_ptr<osg::Vec3Array> corners = new osg::Vec3Array;
  for (float y : {3.0f, 400.0f}) {
    corners->push_back(osg::Vec3(-60.0f, y, -20.0f));
    corners->push_back(osg::Vec3(60.0f, y, -20.0f));
    corners->push_back(osg::Vec3(60.0f, y, 40.0f));
    corners->push_back(osg::Vec3(-60.0f, y, 40.0f));
  }
  osg::ref_ptr<osg::Geometry> slab = new osg::Geometry;
  slab->setVertexArray(corners.get());
  osg::ref_ptr<osg::Vec4Array> colour = new osg::Vec4Array;
  colour->push_back(osg::Vec4(0.0f, 1.0f, 1.0f, 1.0f));
  slab->setColorArray(colour.get(), osg::Array::BIND_OVERALL);
  slab->addPrimitiveSet(new osg::DrawArrays(GL_QUADS, 0, 8));
  osg::ref_ptr<osg::Geode> vehicle = new osg::Geode;
  vehicle->addDrawable(slab.get());
  osg::StateSet* state = vehicle->getOrCreateStateSet();
  state->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
  state->setMode(GL_CULL_FACE, osg::StateAttribute::OFF);
  return vehicle;
}

using scenetest::Blob;
using scenetest::blue;
using scenetest::Colour;
using scenetest::cyan;
using scenetest::find;
using scenetest::magenta;
using scenetest::red;
using scenetest::yellow;

struct ViewCase {
  const char* name;
  double yawDegrees;
  const Colour* ahead;       // the tower the camera should see
  double towerBearing;       // of that tower, degrees counter-clockwise from north
  const Colour* notInView;   // a tower behind the camera
};

void PrintTo(const ViewCase& c, std::ostream* os) { *os << c.name; }

class VehicleMountedView : public testing::TestWithParam<ViewCase> {
 protected:
  void SetUp() override {
    if (sceneView != nullptr) GTEST_SKIP() << "the view of this process is built; run each case in its own process";
  }
  void TearDown() override {
    EmulatorState.posX = 0.0;
    EmulatorState.posY = 0.0;
    EmulatorState.posZ = 0.0;
    EmulatorState.yaw = 0.0;
  }
  testing_support::MessageBoxRecorder boxes;
};

TEST_P(VehicleMountedView, StreamedFrameShowsTheLandmarksWhereTheMountedCameraSeesThem) {
  const ViewCase& c = GetParam();
  const fs::path directory = scenetest::makeWorkDirectory(std::string("eyeview-") + c.name);
  ASSERT_TRUE(demomodels::writeModel(*demomodels::makeTerrain(), (directory / "terrain.osgb").string()));
  ASSERT_TRUE(demomodels::writeModel(*makeConspicuousVehicle(), (directory / "vehicle.osgb").string()));
  scenetest::writeSceneConfig(directory, {"terrain.osgb", "vehicle.osgb", {directory.string()}});

  // A little off the grid's vertices, on the valley floor, the eye 5 units above it.
  const double x = 3.0, y = 5.0;
  EmulatorState.posX = x;
  EmulatorState.posY = y;
  EmulatorState.posZ = demomodels::terrainHeight(x, y);
  EmulatorState.yaw = c.yawDegrees * pi / 180.0;

  scenetest::FrameSocket socket;
  ASSERT_TRUE(socket.bound()) << "port 2000 on 127.0.0.1 is taken";
  std::vector<unsigned char> datagram;
  {
    testing_support::WorkingDirectory inside(directory);
    ASSERT_TRUE(startSceneGeneration());
    // Every fifth frame is streamed; by the fourth streamed frame the camera has long
    // taken the eyepoint's place.
    const auto datagrams = socket.receiveUpTo(4);
    if (!datagrams.empty()) datagram = datagrams.back();
    ASSERT_TRUE(stopSceneGeneration(scenetest::sceneRunTimeout));
    ASSERT_EQ(datagrams.size(), 4u) << "the scene streamed too few frames";
  }
  ASSERT_FALSE(datagram.empty()) << "no frame arrived";
  EXPECT_TRUE(boxes.boxes().empty());

  receive::DecodedFrame frame;
  std::string error;
  ASSERT_TRUE(receive::decodeFrame(datagram.data(), datagram.size(), frame, error)) << error;
  receive::exchangeRedAndBlue(frame);
  ASSERT_EQ(frame.width, 512);
  ASSERT_EQ(frame.height, 256);
  // Kept for whoever has to look at a failure.
  const fs::path picture = directory / "frame.ppm";
  scenetest::writePortablePixmap(frame, picture);
  SCOPED_TRACE("the frame is in " + picture.string());

  // Where the tower should be: its bearing relative to the view, through the
  // horizontal half-angle of the camera's frustum.
  double left, right, bottom, top, zNear, zFar;
  ASSERT_TRUE(sceneView->getCamera()->getProjectionMatrixAsFrustum(left, right, bottom, top, zNear, zFar));
  const double relativeBearing = (c.towerBearing - c.yawDegrees) * pi / 180.0;  // counter-clockwise
  const double expectedColumn = 256.0 - 256.0 * std::tan(relativeBearing) / (right / zNear);

  const Blob tower = find(frame, *c.ahead);
  ASSERT_GT(tower.pixels, 50) << c.ahead->name << " tower not in the picture";
  EXPECT_NEAR(tower.meanColumn, expectedColumn, 8.0) << c.ahead->name << " tower";
  EXPECT_EQ(find(frame, *c.notInView).pixels, 0) << c.notInView->name << " tower is behind the camera";
  EXPECT_EQ(find(frame, cyan).pixels, 0) << "the vehicle model was drawn";

  if (!HasFailure()) fs::remove_all(directory);  // the models take a few megabytes
}

INSTANTIATE_TEST_SUITE_P(
    DemoTerrain, VehicleMountedView,
    testing::Values(ViewCase{"LookingNorth", 0.0, &red, 0.0, &magenta},
                    // Turned left: the red tower moves right of the centre.
                    ViewCase{"TurnedLeft", 18.0, &red, 0.0, &blue},
                    ViewCase{"TurnedRight", -18.0, &red, 0.0, &magenta},
                    // Turned about: the yellow tower down the valley to the south.
                    ViewCase{"LookingSouth", 180.0, &yellow, 180.0, &red}),
    [](const testing::TestParamInfo<ViewCase>& info) { return std::string(info.param.name); });

}  // namespace
