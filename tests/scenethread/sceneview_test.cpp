// The one view of the scene viewer, built without a window, and the models it shows.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include <osg/Group>
#include <osgDB/Registry>
#include <osgGA/StateSetManipulator>
#include <osgGA/TrackballManipulator>
#include <osgViewer/CompositeViewer>
#include <osgViewer/View>

#include "config/sceneconfig.h"
#include "scene/sceneview.h"
#include "tests/support/messageboxrecorder.h"
#include "tests/support/scenefixture.h"
#include "tests/support/workingdirectory.h"

namespace {

namespace fs = std::filesystem;

TEST(AddSceneView, WidensTheDefaultFrustumToTheViewportAndKeepsItsHeightAndClipDistances) {
  // The frustum of a freshly made view is the reference for height and clip distances.
  osg::ref_ptr<osgViewer::View> reference = new osgViewer::View;
  double left0, right0, bottom0, top0, near0, far0;
  ASSERT_TRUE(reference->getCamera()->getProjectionMatrixAsFrustum(left0, right0, bottom0, top0, near0, far0));

  struct Viewport {
    int width, height;
  };
  // A 2:1 wide, a 3:4 tall and a 3.33:1 viewport, so the widening is checked for aspects above and
  // below one.
  for (const Viewport viewport : {Viewport{512, 256}, Viewport{300, 400}, Viewport{333, 100}}) {
    SCOPED_TRACE(std::to_string(viewport.width) + "x" + std::to_string(viewport.height));
    osgViewer::CompositeViewer viewer;
    osg::ref_ptr<osg::Group> scene = new osg::Group;
    osg::ref_ptr<osgGA::TrackballManipulator> manipulator = new osgGA::TrackballManipulator;

    // With nullptr here the view gets no graphics context, so the test needs no window or display.
    osgViewer::View* view = addSceneView(viewer, scene, nullptr, manipulator.get(), 0, 0, viewport.width,
                                         viewport.height);

    ASSERT_EQ(viewer.getNumViews(), 1u);
    EXPECT_EQ(viewer.getView(0), view);
    EXPECT_EQ(view->getSceneData(), scene.get());
    EXPECT_EQ(view->getCameraManipulator(), manipulator.get());
    osg::Camera* camera = view->getCamera();
    EXPECT_EQ(camera->getGraphicsContext(), nullptr);
    ASSERT_NE(camera->getViewport(), nullptr);
    EXPECT_EQ(camera->getViewport()->x(), 0.0);
    EXPECT_EQ(camera->getViewport()->y(), 0.0);
    EXPECT_EQ(camera->getViewport()->width(), viewport.width);
    EXPECT_EQ(camera->getViewport()->height(), viewport.height);

    double left, right, bottom, top, zNear, zFar;
    ASSERT_TRUE(camera->getProjectionMatrixAsFrustum(left, right, bottom, top, zNear, zFar));
    const double aspect = static_cast<double>(viewport.width) / viewport.height;
    // Width follows the viewport aspect: for 512x256 the frustum is twice as wide as it is tall.
    EXPECT_NEAR(right - left, aspect * (top - bottom), 1e-9);
    EXPECT_NEAR(left, -right, 1e-9) << "the default frustum is centred and stays so";
    // Top, bottom and near stay at the default values; the far distance, the largest number, gets
    // a looser tolerance.
    EXPECT_NEAR(top, top0, 1e-9);
    EXPECT_NEAR(bottom, bottom0, 1e-9);
    EXPECT_NEAR(zNear, near0, 1e-9);
    EXPECT_NEAR(zFar, far0, 1e-6);

    bool stateSetManipulatorOnCamera = false;
    // The view must carry a StateSetManipulator that works on the camera's own state set, not on
    // another one.
    for (const auto& handler : view->getEventHandlers()) {
      auto* stateSetManipulator = dynamic_cast<osgGA::StateSetManipulator*>(handler.get());
      if (stateSetManipulator && stateSetManipulator->getStateSet() == camera->getStateSet()) {
        stateSetManipulatorOnCamera = true;
      }
    }
    EXPECT_TRUE(stateSetManipulatorOnCamera);
  }
}

// A configuration saved as 16-bit text names its models with any characters, and the
// loader finds them under those names.
TEST(LoadModel, FindsModelsNamedInA16BitConfiguration) {
  // Each name as 16-bit text for the file and as UTF-8 for the file system.
  const std::u16string terrain16 = u"Gel\u00e4nde-\u65e5-\U0001F600.osgt";
  const std::string terrain8 = "Gel\u00e4nde-\u65e5-\U0001F600.osgt";
  const std::u16string vehicle16 = u"v\u00e9hicule.osgt";
  const std::string vehicle8 = "v\u00e9hicule.osgt";
  const std::u16string folder16 = u"mod\u00e8les \u5730\u5f62";
  const std::string folder8 = "mod\u00e8les \u5730\u5f62";

  // Both models go in one folder with a non-ASCII name, so lookup depends on the configured path
  // being decoded right.
  const fs::path directory = scenetest::makeWorkDirectory("modelnames");
  fs::create_directories(directory / folder8);
  scenetest::writeTerrain(directory / folder8 / terrain8);
  scenetest::writeVehicle(directory / folder8 / vehicle8);
  const std::u16string document = u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<VAVID>\r\n  <terrainfile>" +
                                  terrain16 + u"</terrainfile>\r\n  <vehiclefile>" + vehicle16 +
                                  u"</vehiclefile>\r\n  <multicast_address>127.0.0.1</multicast_address>\r\n"
                                  u"  <modelpath><path>" +
                                  folder16 + u"</path></modelpath>\r\n</VAVID>\r\n";

  const osgDB::FilePathList libraryPaths = osgDB::Registry::instance()->getDataFilePathList();
  for (const bool bigEndian : {false, true}) {
    SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
    // The byte-order mark comes first, FE FF for big-endian and FF FE for little-endian, so the
    // reader must detect both orders.
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    // Each 16-bit unit, including both halves of the surrogate pair for the character above
    // U+FFFF, is written as two bytes.
    for (const char16_t unit : document) {
      const char high = static_cast<char>(unit >> 8);
      // For example 'G' (0x0047) gives high 0x00 and low 0x47, written 00 47 big-endian and 47 00
      // little-endian.
      const char low = static_cast<char>(unit & 0xFF);
      bytes += bigEndian ? std::string{high, low} : std::string{low, high};
    }
    // Rewritten on each pass, so the second pass reads only its own byte order.
    std::ofstream(directory / "Lumorraconfig.xml", std::ios::binary) << bytes;

    testing_support::WorkingDirectory inside(directory);
    // Resets the global configuration and path list, so values from the first pass can't satisfy
    // the second.
    SceneConfig = SceneConfigRecord{};
    dataFilePaths = libraryPaths;
    ASSERT_TRUE(readSceneConfig());
    EXPECT_EQ(SceneConfig.terrainFile, terrain8);
    EXPECT_EQ(SceneConfig.vehicleFile, vehicle8);
    // The configured folder is appended after the library's own entries.
    EXPECT_EQ(dataFilePaths.back(), folder8);

    // The registry searches the configured folder only while the two models load, and is put back
    // to the library's list afterwards.
    osgDB::Registry::instance()->setDataFilePathList(dataFilePaths);
    const osg::ref_ptr<osg::Node> terrain = loadModel(SceneConfig.terrainFile);
    const osg::ref_ptr<osg::Node> vehicle = loadModel(SceneConfig.vehicleFile);
    osgDB::Registry::instance()->setDataFilePathList(libraryPaths);
    EXPECT_TRUE(terrain.valid());
    EXPECT_TRUE(vehicle.valid());
  }
  // Removes the work directory with its non-ASCII folder and models.
  fs::remove_all(directory);
}

}  // namespace
