// Runs of the scene thread that open the window. Each test builds the one view of its
// process, so each needs a process of its own (CTest runs every test case apart).
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <thread>

#include <osg/Geode>
#include <osg/Geometry>
#include <osg/KdTree>
#include <osg/Light>
#include <osg/LightSource>
#include <osg/PositionAttitudeTransform>
#include <osgDB/Registry>
#include <osgViewer/View>
#include <osgViewer/api/X11/GraphicsWindowX11>
#include <X11/Xlib.h>

#include "config/sceneconfig.h"
#include "scene/sceneobjects.h"
#include "scene/scenethread.h"
#include "scene/worldmatrixaccumulator.h"
#include "stream/framecounter.h"
#include "stream/snapimage.h"
#include "tests/support/messageboxrecorder.h"
#include "tests/support/scenefixture.h"
#include "tests/support/workingdirectory.h"

namespace fs = std::filesystem;
using namespace scenetest;

namespace {

class SceneRun : public testing::Test {
 protected:
  void SetUp() override {
    if (sceneView != nullptr) GTEST_SKIP() << "the view of this process is built; run each test in its own process";
  }

  // One run with the stop already requested: the loop renders exactly one frame.
  void runOneFrame(const fs::path& directory) {
    testing_support::WorkingDirectory inside(directory);
    sceneStopRequested = true;
    ASSERT_TRUE(startSceneGeneration());
    ASSERT_TRUE(waitForSceneGeneration(sceneRunTimeout));
    ASSERT_NE(sceneView, nullptr) << "the run ended before it built its view";
  }

  testing_support::MessageBoxRecorder boxes;
};

TEST_F(SceneRun, StopRequestedBeforeTheLoopRendersOneFrameAndRefusesAnotherStart) {
  runOneFrame(makeSceneDirectory("oneframe"));
  EXPECT_EQ(frameCounter, 1);
  EXPECT_TRUE(sceneViewer.done());
  EXPECT_EQ(sceneViewer.getViewerFrameStamp()->getFrameNumber(), 1u) << "the counted frame was rendered";
  EXPECT_TRUE(boxes.boxes().empty());

  // The viewer and its one view are taken: a second loop must not run on them.
  EXPECT_FALSE(startSceneGeneration());
  EXPECT_FALSE(sceneGenerationRunning());
  EXPECT_EQ(frameCounter, 1);
}

osg::Geometry* firstGeometry(osg::Node* node) {
  if (osg::Geode* geode = node->asGeode()) {
    for (unsigned i = 0; i < geode->getNumDrawables(); ++i) {
      if (osg::Geometry* geometry = geode->getDrawable(i)->asGeometry()) return geometry;
    }
  }
  if (osg::Group* group = node->asGroup()) {
    for (unsigned i = 0; i < group->getNumChildren(); ++i) {
      if (osg::Geometry* geometry = firstGeometry(group->getChild(i))) return geometry;
    }
  }
  return nullptr;
}

TEST_F(SceneRun, BuildsTheGraphLightAndEyepointMount) {
  runOneFrame(makeSceneDirectory("graph"));

  osg::Group* sceneRoot = sceneView->getSceneData()->asGroup();
  ASSERT_NE(sceneRoot, nullptr);
  ASSERT_EQ(sceneRoot->getNumChildren(), 3u);

  auto* lightSource = dynamic_cast<osg::LightSource*>(sceneRoot->getChild(0));
  ASSERT_NE(lightSource, nullptr);
  const osg::Light* light = lightSource->getLight();
  ASSERT_NE(light, nullptr);
  EXPECT_EQ(light->getLightNum(), 0);
  EXPECT_EQ(light->getDiffuse(), osg::Vec4(0.6f, 0.6f, 0.6f, 1.0f));
  EXPECT_EQ(light->getAmbient(), osg::Vec4(0.5f, 0.5f, 0.5f, 1.0f));
  EXPECT_EQ(light->getSpecular(), osg::Vec4(0.2f, 0.2f, 0.2f, 1.0f));
  EXPECT_EQ(light->getPosition(), osg::Vec4(0.0f, 0.0f, 1000.0f, 0.0f));
  EXPECT_EQ(light->getDirection(), osg::Vec3(0.0f, 0.0f, 0.0f));

  auto* terrainTransform = dynamic_cast<osg::PositionAttitudeTransform*>(sceneRoot->getChild(1));
  ASSERT_NE(terrainTransform, nullptr);
  EXPECT_EQ(terrainTransform->getPosition(), osg::Vec3d(0.0, 0.0, 0.0));
  EXPECT_TRUE(terrainTransform->getAttitude().zeroRotation());
  ASSERT_EQ(terrainTransform->getNumChildren(), 1u);
  EXPECT_EQ(terrainTransform->getChild(0), terrainModel);
  EXPECT_NE(terrainModel->getNodeMask(), 0u);

  ASSERT_EQ(sceneRoot->getChild(2), vehicleTransform);
  ASSERT_EQ(vehicleTransform->getNumChildren(), 2u);
  EXPECT_EQ(vehicleTransform->getChild(0), eyeTransform);
  EXPECT_EQ(vehicleTransform->getChild(1), vehicleModel);
  EXPECT_EQ(vehicleModel->getNodeMask(), 0u) << "the camera rides on the vehicle; its model is never drawn";

  EXPECT_EQ(eyeTransform->getPosition(), osg::Vec3d(0.0, 2.0, 5.0));
  const double halfTilt = -2.0 * 3.141592653589793 / 180.0 / 2.0;
  const osg::Quat attitude = eyeTransform->getAttitude();
  EXPECT_NEAR(attitude.x(), std::sin(halfTilt), 1e-12);
  EXPECT_NEAR(attitude.y(), 0.0, 1e-12);
  EXPECT_NEAR(attitude.z(), 0.0, 1e-12);
  EXPECT_NEAR(attitude.w(), std::cos(halfTilt), 1e-12);
  ASSERT_EQ(eyeTransform->getNumChildren(), 1u);
  EXPECT_EQ(eyeTransform->getChild(0), eyeAccumulator->trackingNode);

  // Terrain following intersects the terrain every frame; the k-d tree spares it a
  // walk over every triangle.
  osg::Geometry* ground = firstGeometry(terrainModel);
  ASSERT_NE(ground, nullptr);
  EXPECT_NE(dynamic_cast<const osg::KdTree*>(ground->getShape()), nullptr);
}

TEST_F(SceneRun, OpensTheWindowAndSetsUpTheCamera) {
  runOneFrame(makeSceneDirectory("window"));

  osg::Camera* camera = sceneView->getCamera();
  osg::GraphicsContext* context = camera->getGraphicsContext();
  ASSERT_NE(context, nullptr);
  const osg::GraphicsContext::Traits* traits = context->getTraits();
  // Without a window manager the library misreads the window's position back into
  // the traits, so the position is asked of the X server.
  auto* window = dynamic_cast<osgViewer::GraphicsWindowX11*>(context);
  ASSERT_NE(window, nullptr);
  XWindowAttributes placed{};
  ASSERT_NE(XGetWindowAttributes(window->getDisplay(), window->getWindow(), &placed), 0);
  ::Window child = 0;
  int screenX = 0, screenY = 0;
  XTranslateCoordinates(window->getDisplay(), window->getWindow(), placed.root, 0, 0, &screenX, &screenY, &child);
  EXPECT_EQ(screenX - placed.border_width, 500);
  EXPECT_EQ(screenY - placed.border_width, 30);
  EXPECT_EQ(placed.width, 512);
  EXPECT_EQ(placed.height, 256);
  EXPECT_EQ(traits->width, 512);
  EXPECT_EQ(traits->height, 256);
  EXPECT_TRUE(traits->windowDecoration);
  EXPECT_TRUE(traits->doubleBuffer);
  EXPECT_EQ(traits->screenNum, 0);
  EXPECT_TRUE(traits->supportsResize);
  EXPECT_TRUE(traits->vsync);
  EXPECT_EQ(traits->alpha, 0u);
  EXPECT_EQ(traits->samples, 0u);
  EXPECT_TRUE(traits->windowName.empty());

  EXPECT_EQ(context->getClearColor(), osg::Vec4(0.2f, 0.2f, 0.6f, 1.0f));
  EXPECT_EQ(context->getClearMask(), 0x4100u);
  EXPECT_EQ(camera->getClearColor(), osg::Vec4(0.0f, 0.0f, 0.0f, 1.0f));

  const osg::Viewport* viewport = camera->getViewport();
  ASSERT_NE(viewport, nullptr);
  EXPECT_EQ(viewport->x(), 0.0);
  EXPECT_EQ(viewport->y(), 0.0);
  EXPECT_EQ(viewport->width(), 512.0);
  EXPECT_EQ(viewport->height(), 256.0);

  // The library fits the clip distances to the scene while it draws, so only what
  // survives that is checked here: the vertical field of view and the 2:1 frustum.
  osg::ref_ptr<osgViewer::View> freshView = new osgViewer::View;
  double fovy0, aspect0, near0, far0;
  ASSERT_TRUE(freshView->getCamera()->getProjectionMatrixAsPerspective(fovy0, aspect0, near0, far0));
  double left, right, bottom, top, zNear, zFar;
  ASSERT_TRUE(camera->getProjectionMatrixAsFrustum(left, right, bottom, top, zNear, zFar));
  EXPECT_NEAR(right - left, 2.0 * (top - bottom), 1e-6 * (top - bottom));
  double fovy, aspect;
  ASSERT_TRUE(camera->getProjectionMatrixAsPerspective(fovy, aspect, zNear, zFar));
  EXPECT_NEAR(fovy, fovy0, 1e-6);

  EXPECT_NE(dynamic_cast<const SnapImage*>(camera->getPostDrawCallback()), nullptr);

}

TEST_F(SceneRun, ModelPathsFollowTheLibrarysOwnEntriesInDocumentOrder) {
  const osgDB::FilePathList libraryPaths = osgDB::Registry::instance()->getDataFilePathList();
  const fs::path directory = makeWorkDirectory("modelpaths");
  const fs::path vehicles = directory / "vehicles";
  const fs::path terrains = directory / "terrains";
  fs::create_directories(vehicles);
  fs::create_directories(terrains);
  writeVehicle(vehicles / "jeep.osgt");
  writeTerrain(terrains / "valley.osgt");
  writeSceneConfig(directory, {"valley.osgt", "jeep.osgt", {vehicles.string(), terrains.string()}});

  runOneFrame(directory);  // both models are found only along the configured paths

  osgDB::FilePathList expected = libraryPaths;
  expected.push_back(vehicles.string());
  expected.push_back(terrains.string());
  EXPECT_EQ(osgDB::Registry::instance()->getDataFilePathList(), expected);
  EXPECT_EQ(dataFilePaths, expected);
  EXPECT_EQ(frameCounter, 1);
}

// A process that started scene generation and ends by returning or calling exit,
// without EXIT, stops and joins the scene thread before its static objects go.
struct ExitMoment {
  const char* name;
  int framesBeforeExit;  // 0: exit while the thread is still building the scene
};

// Names the case in test listings (otherwise the raw bytes of the struct, pointer included).
void PrintTo(const ExitMoment& moment, std::ostream* os) { *os << moment.name; }

class SceneShutdownDeathTest : public testing::TestWithParam<ExitMoment> {};

TEST_P(SceneShutdownDeathTest, ProcessEndsCleanlyWithoutExit) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const fs::path directory = makeSceneDirectory(std::string("exit-") + GetParam().name);
  const int frames = GetParam().framesBeforeExit;
  // The graphics driver leaves a few bytes behind when it is unloaded at exit; leaks
  // of the program's own are looked for by the tests that open no window.
  const char* asanOptions = std::getenv("ASAN_OPTIONS");
  ::setenv("ASAN_OPTIONS", (std::string(asanOptions ? asanOptions : "") + ":detect_leaks=0").c_str(), 1);
  EXPECT_EXIT(
      {
        fs::current_path(directory);
        if (!startSceneGeneration()) std::_Exit(3);
        const auto deadline = std::chrono::steady_clock::now() + sceneRunTimeout;
        while (frameCounter < frames && std::chrono::steady_clock::now() < deadline) {
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (frameCounter < frames) std::_Exit(4);
        std::exit(0);
      },
      testing::ExitedWithCode(0),
      testing::AllOf(testing::Not(testing::HasSubstr("ERROR: AddressSanitizer")),
                     testing::Not(testing::HasSubstr("runtime error"))));
}

INSTANTIATE_TEST_SUITE_P(Moments, SceneShutdownDeathTest,
                         testing::Values(ExitMoment{"while_building", 0}, ExitMoment{"while_rendering", 12}),
                         [](const testing::TestParamInfo<ExitMoment>& info) { return std::string(info.param.name); });

}  // namespace
