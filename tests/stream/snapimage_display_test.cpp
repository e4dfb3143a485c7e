// The capture callback in a real view under an X display: what the camera drew is what
// arrives on the loopback interface.
#include "stream/snapimage.h"

#include <gtest/gtest.h>

#include <ace/Init_ACE.h>
#include <osg/Geometry>
#include <osg/Geode>
#include <osgViewer/Viewer>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "config/sceneconfig.h"
#include "lumorra-receive/framecheck.h"
#include "lumorra-receive/framereceiver.h"
#include "platform/ui/messagebox.h"
#include "stream/framecounter.h"

namespace {

// Green over the top half of the view; the clear colour (red) shows below it.
osg::ref_ptr<osg::Node> greenTopHalf() {
  osg::ref_ptr<osg::Geometry> quad = osg::createTexturedQuadGeometry(osg::Vec3(0, 0.5f, 0), osg::Vec3(1, 0, 0),
                                                                     osg::Vec3(0, 0.5f, 0));
  osg::ref_ptr<osg::Vec4Array> colours = new osg::Vec4Array;
  colours->push_back(osg::Vec4(0, 1, 0, 1));
  quad->setColorArray(colours.get(), osg::Array::BIND_OVERALL);
  osg::ref_ptr<osg::Geode> geode = new osg::Geode;
  geode->addDrawable(quad.get());
  geode->getOrCreateStateSet()->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
  return geode;
}

class SnapImageInAView : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ACE::init(); }
  static void TearDownTestSuite() { ACE::fini(); }

  void SetUp() override {
    platform::setMessageBoxHandler([this](const std::string& text, const std::string&) { boxes.push_back(text); });
    osg::ref_ptr<osg::GraphicsContext::Traits> traits = new osg::GraphicsContext::Traits;
    traits->readDISPLAY();
    traits->setUndefinedScreenDetailsToDefaultScreen();
    traits->x = 0;
    traits->y = 0;
    traits->width = 512;
    traits->height = 256;
    traits->doubleBuffer = true;
    traits->windowDecoration = false;
    context = osg::GraphicsContext::createGraphicsContext(traits.get());
    ASSERT_TRUE(context) << "no graphics context on DISPLAY";

    viewer.setThreadingModel(osgViewer::Viewer::SingleThreaded);
    osg::Camera* camera = viewer.getCamera();
    camera->setGraphicsContext(context.get());
    camera->setViewport(0, 0, 512, 256);
    camera->setProjectionMatrixAsOrtho2D(0, 1, 0, 1);
    camera->setViewMatrix(osg::Matrix::identity());
    camera->setClearColor(osg::Vec4(1, 0, 0, 1));
    camera->setPostDrawCallback(new SnapImage);
    viewer.setSceneData(greenTopHalf().get());
    viewer.realize();

    SceneConfig.multicastAddress = "127.0.0.1";
    frameCounter = 0;
  }
  void TearDown() override { platform::setMessageBoxHandler({}); }

  // One pass of the scene loop: count, then draw.
  void renderFrames(int count) {
    for (int i = 0; i < count; ++i) {
      ++frameCounter;
      viewer.frame();
    }
  }

  // Takes every datagram that arrived; the receiver counts and files them.
  static void drain(receive::FrameReceiver& receiver) {
    std::ostringstream log;
    while (receiver.receiveOne(500, log) == receive::FrameReceiver::Outcome::Frame) {
    }
    EXPECT_EQ(receiver.statistics().malformed, 0u) << log.str();
  }

  osg::ref_ptr<osg::GraphicsContext> context;
  osgViewer::Viewer viewer;
  std::vector<std::string> boxes;
};

receive::DecodedFrame decode(const std::vector<unsigned char>& bytes) {
  receive::DecodedFrame frame;
  std::string error;
  EXPECT_TRUE(receive::decodeFrame(bytes.data(), bytes.size(), frame, error)) << error;
  return frame;
}

TEST_F(SnapImageInAView, StreamsEveryFifthFrameUprightWithRedAndBlueExchanged) {
  receive::ReceiveOptions options;
  options.address = "127.0.0.1";
  options.outputDirectory = "snapimage_frames_" + std::to_string(::getpid());
  receive::FrameReceiver receiver(options);
  std::string error;
  ASSERT_TRUE(receiver.open(error)) << error;

  renderFrames(16);
  drain(receiver);
  EXPECT_EQ(receiver.statistics().frames, 3u);
  EXPECT_TRUE(boxes.empty());

  std::ifstream in(options.outputDirectory + "/frame-000001.jpg", std::ios::binary);
  const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto frame = decode(bytes);
  ASSERT_EQ(frame.width, 512);
  ASSERT_EQ(frame.height, 256);
  auto pixel = [&](int row, int column) { return &frame.pixels[(static_cast<std::size_t>(row) * 512 + column) * 3]; };
  // Top: green stays green. Bottom: the red clear colour arrives as blue.
  EXPECT_NEAR(pixel(32, 256)[0], 0, 12);
  EXPECT_NEAR(pixel(32, 256)[1], 255, 12);
  EXPECT_NEAR(pixel(32, 256)[2], 0, 12);
  EXPECT_NEAR(pixel(224, 256)[0], 0, 12);
  EXPECT_NEAR(pixel(224, 256)[1], 0, 12);
  EXPECT_NEAR(pixel(224, 256)[2], 255, 12);
  std::filesystem::remove_all(options.outputDirectory);
}

TEST_F(SnapImageInAView, SmallerViewportIsStreamedAtItsOwnSize) {
  receive::ReceiveOptions options;
  options.address = "127.0.0.1";
  options.outputDirectory = "snapimage_small_" + std::to_string(::getpid());
  receive::FrameReceiver receiver(options);
  std::string error;
  ASSERT_TRUE(receiver.open(error)) << error;

  viewer.getCamera()->setViewport(0, 0, 256, 128);
  renderFrames(5);
  drain(receiver);
  ASSERT_EQ(receiver.statistics().frames, 1u);
  std::ifstream in(options.outputDirectory + "/frame-000001.jpg", std::ios::binary);
  const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto frame = decode(bytes);
  EXPECT_EQ(frame.width, 256);
  EXPECT_EQ(frame.height, 128);
  std::filesystem::remove_all(options.outputDirectory);
}

}  // namespace
