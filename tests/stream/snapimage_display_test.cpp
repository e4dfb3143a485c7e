// The capture callback in a real view under an X display: what the camera drew is what
// arrives on the loopback interface.
#include "stream/snapimage.h"

#include <gtest/gtest.h>

#include <ace/Init_ACE.h>
#include <osg/Geometry>
#include <osg/Geode>
#include <osgViewer/GraphicsWindow>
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
#include "tests/support/messageboxrecorder.h"

namespace {

// Green over the top half of the view; the clear colour (red) shows below it.
osg::ref_ptr<osg::Node> greenTopHalf() {
  // The corner is at (0, 0.5), with edges (1, 0) and (0, 0.5), so under the camera's 0..1
  // projection the quad covers the full width and the upper half; in 256 rows that is rows 0 to
  // 127 counted from the top.
  osg::ref_ptr<osg::Geometry> quad = osg::createTexturedQuadGeometry(osg::Vec3(0, 0.5f, 0), osg::Vec3(1, 0, 0),
                                                                     osg::Vec3(0, 0.5f, 0));
  osg::ref_ptr<osg::Vec4Array> colours = new osg::Vec4Array;
  colours->push_back(osg::Vec4(0, 1, 0, 1));
  quad->setColorArray(colours.get(), osg::Array::BIND_OVERALL);
  osg::ref_ptr<osg::Geode> geode = new osg::Geode;
  geode->addDrawable(quad.get());
  // With lighting off, the overall colour is drawn unshaded, so the green reaches the frame near
  // 255, as the pixel checks expect.
  geode->getOrCreateStateSet()->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
  return geode;
}

class SnapImageInAView : public ::testing::Test {
 protected:
  // ACE is brought up once before the first test and shut down after the last, around all the
  // receivers the tests open.
  static void SetUpTestSuite() { ACE::init(); }
  static void TearDownTestSuite() { ACE::fini(); }

  void SetUp() override {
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
    // A fatal failure in SetUp skips the test body, so without an X display no test runs.
    ASSERT_TRUE(context) << "no graphics context on DISPLAY";

    // Single-threaded drawing runs the post-draw callback on this thread inside viewer.frame(), so
    // every frame has been captured by the time renderFrames returns.
    viewer.setThreadingModel(osgViewer::Viewer::SingleThreaded);
    osg::Camera* camera = viewer.getCamera();
    camera->setGraphicsContext(context.get());
    camera->setViewport(0, 0, 512, 256);
    camera->setProjectionMatrixAsOrtho2D(0, 1, 0, 1);
    camera->setViewMatrix(osg::Matrix::identity());
    camera->setClearColor(osg::Vec4(1, 0, 0, 1));
    // The callback under test: it sees each finished frame of this camera.
    camera->setPostDrawCallback(new SnapImage);
    viewer.setSceneData(greenTopHalf().get());
    viewer.realize();

    // Frames go to the loopback address the tests' receivers listen on. The counter restarts at
    // zero, so each test's frame counts are predictable.
    SceneConfig.multicastAddress = "127.0.0.1";
    frameCounter = 0;
  }

  // One pass of the scene loop: count, then draw.
  void renderFrames(int count) {
    for (int i = 0; i < count; ++i) {
      // The counter is raised before the draw, so the callback sees counts 1 to count within a
      // test.
      ++frameCounter;
      viewer.frame();
    }
  }

  // Takes every datagram that arrived; the receiver counts and files them.
  static void drain(receive::FrameReceiver& receiver) {
    std::ostringstream log;
    // The loop ends at the first receive that yields no frame, such as a 500 ms wait with nothing
    // arriving. The log is shown only if a malformed datagram was counted.
    while (receiver.receiveOne(500, log) == receive::FrameReceiver::Outcome::Frame) {
    }
    EXPECT_EQ(receiver.statistics().malformed, 0u) << log.str();
  }

  osg::ref_ptr<osg::GraphicsContext> context;
  osgViewer::Viewer viewer;
  testing_support::MessageBoxRecorder boxes;
};

receive::DecodedFrame decode(const std::vector<unsigned char>& bytes) {
  receive::DecodedFrame frame;
  std::string error;
  // A decoding failure is recorded without stopping; the empty frame it returns then fails the
  // width assertion.
  EXPECT_TRUE(receive::decodeFrame(bytes.data(), bytes.size(), frame, error)) << error;
  return frame;
}

TEST_F(SnapImageInAView, StreamsEveryFifthFrameUprightWithRedAndBlueExchanged) {
  receive::ReceiveOptions options;
  options.address = "127.0.0.1";
  // The pid in the directory name keeps test runs in parallel processes from sharing frame files.
  options.outputDirectory = "snapimage_frames_" + std::to_string(::getpid());
  receive::FrameReceiver receiver(options);
  std::string error;
  ASSERT_TRUE(receiver.open(error)) << error;

  // Counts 1 to 16 contain three multiples of five (5, 10 and 15), hence three frames.
  renderFrames(16);
  drain(receiver);
  EXPECT_EQ(receiver.statistics().frames, 3u);
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{});

  std::ifstream in(options.outputDirectory + "/frame-000001.jpg", std::ios::binary);
  const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto frame = decode(bytes);
  ASSERT_EQ(frame.width, 512);
  ASSERT_EQ(frame.height, 256);
  // The decoded frame is row-major from the top, three bytes per pixel. Row 32 lies in the green
  // half and row 224 in the red half, both at mid-width, away from the edge.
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

TEST_F(SnapImageInAView, WithStreamingOffNothingIsReadBackOrSent) {
  // What the streaming-cost measurement compares against: the same loop without the
  // read-back, encoding and send.
  receive::ReceiveOptions options;
  options.address = "127.0.0.1";
  receive::FrameReceiver receiver(options);
  std::string error;
  ASSERT_TRUE(receiver.open(error)) << error;
  // The camera holds the callback, so the test can look at the image it reads back into.
  auto* callback = dynamic_cast<SnapImage*>(viewer.getCamera()->getPostDrawCallback());
  ASSERT_NE(callback, nullptr);

  // The ten frames include counts 5 and 10, which would stream with streaming on.
  setFrameStreaming(false);
  renderFrames(10);
  setFrameStreaming(true);
  drain(receiver);
  EXPECT_EQ(receiver.statistics().frames, 0u);
  // A null data pointer means no read-back ever filled the image.
  EXPECT_EQ(callback->image->data(), nullptr) << "nothing was read back";

  // The counter goes on from 10, so counts 11 to 15 contain one multiple of five, 15.
  renderFrames(5);
  drain(receiver);
  EXPECT_EQ(receiver.statistics().frames, 1u) << "streaming on again";
}

// The view as four coloured quadrants; the clear colour shows wherever a resized window
// sees beyond them.
osg::ref_ptr<osg::Node> fourQuadrants() {
  osg::ref_ptr<osg::Geode> geode = new osg::Geode;
  const osg::Vec4 colours[] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 0, 1}};  // top left first
  // For i = 0 to 3, left is 0, 0.5, 0, 0.5 and bottom is 0.5, 0.5, 0, 0, giving red top left,
  // green top right, blue bottom left and yellow bottom right.
  for (int i = 0; i < 4; ++i) {
    const float left = (i % 2) * 0.5f;
    const float bottom = i < 2 ? 0.5f : 0.0f;
    osg::ref_ptr<osg::Geometry> quad = osg::createTexturedQuadGeometry(osg::Vec3(left, bottom, 0),
                                                                       osg::Vec3(0.5f, 0, 0), osg::Vec3(0, 0.5f, 0));
    osg::ref_ptr<osg::Vec4Array> colour = new osg::Vec4Array;
    colour->push_back(colours[i]);
    quad->setColorArray(colour.get(), osg::Array::BIND_OVERALL);
    geode->addDrawable(quad.get());
  }
  geode->getOrCreateStateSet()->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
  return geode;
}

TEST_F(SnapImageInAView, ResizedWindowStillStreams512By256OfTheSameView) {
  unsigned screenWidth = 0, screenHeight = 0;
  // The window's own screen: a screen named by number alone is on display :0.
  osg::GraphicsContext::getWindowingSystemInterface()->getScreenResolution(*context->getTraits(), screenWidth,
                                                                           screenHeight);
  ASSERT_GT(screenWidth, 512u);
  ASSERT_GT(screenHeight, 256u);
  viewer.setSceneData(fourQuadrants().get());
  // The magenta clear colour matches no probe, so any margin that got into the stream fails a
  // check.
  viewer.getCamera()->setClearColor(osg::Vec4(1, 0, 1, 1));
  auto* window = dynamic_cast<osgViewer::GraphicsWindow*>(context.get());
  ASSERT_NE(window, nullptr);

  struct Size {
    const char* name;
    int width, height;
  };
  // The window grows in both directions, widens beyond the view's shape, and shrinks below the
  // stream size.
  const Size sizes[] = {{"enlarged to the screen", static_cast<int>(screenWidth), static_cast<int>(screenHeight)},
                        {"a strip wider than the view", static_cast<int>(screenWidth), 200},
                        {"made smaller", 300, 200}};
  for (const Size& size : sizes) {
    SCOPED_TRACE(size.name);
    receive::ReceiveOptions options;
    options.address = "127.0.0.1";
    options.outputDirectory = "snapimage_resized_" + std::to_string(::getpid());
    // A new receiver for each size counts only that size's frames, so exactly one frame is
    // expected each time.
    receive::FrameReceiver receiver(options);
    std::string error;
    ASSERT_TRUE(receiver.open(error)) << error;

    // The counter is not reset between sizes, so the passes see counts 1 to 5, 6 to 10 and 11 to
    // 15, each holding one multiple of five.
    window->setWindowRectangle(0, 0, size.width, size.height);
    renderFrames(5);
    drain(receiver);
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
    ASSERT_EQ(receiver.statistics().frames, 1u);
    std::ifstream in(options.outputDirectory + "/frame-000001.jpg", std::ios::binary);
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove_all(options.outputDirectory);
    auto frame = decode(bytes);
    ASSERT_EQ(frame.width, 512);
    ASSERT_EQ(frame.height, 256);
    // The exchange is undone here so the probes can name the scene's own colours.
    receive::exchangeRedAndBlue(frame);

    // The quadrants meet in the middle of the frame, and none of what lies around them
    // in a window of another shape is streamed.
    struct Probe {
      int row, column;
      osg::Vec3 colour;
    };
    // The probes are the four quadrant centres, points four or five pixels from the left and right
    // edges, and points near the top and bottom rows. Magenta margin would show at the edge
    // probes.
    const Probe probes[] = {{64, 128, {1, 0, 0}}, {64, 384, {0, 1, 0}},  {192, 128, {0, 0, 1}}, {192, 384, {1, 1, 0}},
                            {64, 4, {1, 0, 0}},   {64, 507, {0, 1, 0}},  {192, 4, {0, 0, 1}},   {192, 507, {1, 1, 0}},
                            {4, 250, {1, 0, 0}},  {251, 262, {1, 1, 0}}};
    for (const Probe& probe : probes) {
      const unsigned char* pixel = &frame.pixels[(static_cast<std::size_t>(probe.row) * 512 + probe.column) * 3];
      for (int c = 0; c < 3; ++c) {
        // The tolerance of 24 on the 0..255 scale allows for encoding and resampling loss.
        EXPECT_NEAR(pixel[c], 255 * probe.colour[c], 24) << "row " << probe.row << " column " << probe.column;
      }
    }
  }
}

}  // namespace
