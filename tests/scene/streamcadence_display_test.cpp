// The real scene loop under the viewer's default threading, which draws in a thread of
// its own a frame behind the loop: exactly every fifth drawn frame is streamed, and a
// streamed frame shows the state its own pass drew with.
//
// The camera rides on the eyepoint as the previous frame's update traversal recorded it,
// so frame n shows the vehicle where pass n - 1 placed it. The test steers the vehicle
// pass by pass: the passes before a multiple of 5 look north at the red tower, every
// other pass south. A capture that took another pass's frame, or the right frame under
// another number, streams a picture of the south.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lumorra-receive/framecheck.h"
#include "platform/trace/latencytrace.h"
#include "scene/sceneobjects.h"
#include "scene/scenethread.h"
#include "state/emulatorstate.h"
#include "stream/framecounter.h"
#include "tests/scene/streamedframes.h"
#include "tests/support/messageboxrecorder.h"
#include "tests/support/scenefixture.h"
#include "tests/support/workingdirectory.h"
#include "tools/make-demo-models/demomodels.h"

namespace fs = std::filesystem;

namespace {

constexpr double kNorth = 0.0;
constexpr double kSouth = std::numbers::pi;

// The heading that pass n reads; frame n + 1 shows it.
double headingOfPass(std::int32_t pass) { return (pass + 1) % 5 == 0 ? kNorth : kSouth; }

std::mutex sentMutex;
std::vector<std::int32_t> framesSent;

// On the scene thread, after pass n has placed the vehicle: pass n + 1 reads this.
void steer(platform::trace::Moment moment, std::int32_t frameNumber) {
  using platform::trace::Moment;
  if (moment == Moment::PassCounted) EmulatorState.yaw = headingOfPass(frameNumber + 1);
  if (moment == Moment::FrameSent) {
    std::lock_guard lock(sentMutex);
    framesSent.push_back(frameNumber);
  }
}

class StreamCadence : public testing::Test {
 protected:
  void SetUp() override {
    if (sceneView != nullptr) GTEST_SKIP() << "the view of this process is built; run each test in its own process";
  }
  void TearDown() override {
    platform::trace::setObserver(nullptr);
    EmulatorState.posX = 0.0;
    EmulatorState.posY = 0.0;
    EmulatorState.posZ = 0.0;
    EmulatorState.yaw = 0.0;
  }
  testing_support::MessageBoxRecorder boxes;
};

TEST_F(StreamCadence, EveryFifthDrawnFrameIsStreamedWithTheViewItWasDrawnWith) {
  const fs::path directory = scenetest::makeWorkDirectory("cadence");
  ASSERT_TRUE(demomodels::writeModel(*demomodels::makeTerrain(), (directory / "terrain.osgb").string()));
  ASSERT_TRUE(demomodels::writeModel(*demomodels::makeVehicle(), (directory / "vehicle.osgb").string()));
  scenetest::writeSceneConfig(directory, {"terrain.osgb", "vehicle.osgb", {directory.string()}});

  // On the valley floor, where north shows the red tower and south the yellow one.
  const double x = 3.0, y = 5.0;
  EmulatorState.posX = x;
  EmulatorState.posY = y;
  EmulatorState.posZ = demomodels::terrainHeight(x, y);
  EmulatorState.yaw = headingOfPass(1);
  platform::trace::setObserver(steer);

  scenetest::FrameSocket socket;
  ASSERT_TRUE(socket.bound()) << "port 2000 on 127.0.0.1 is taken";
  std::vector<std::vector<unsigned char>> datagrams;
  {
    testing_support::WorkingDirectory inside(directory);
    ASSERT_TRUE(startSceneGeneration());
    datagrams = socket.receiveUpTo(12);
    ASSERT_TRUE(stopSceneGeneration(scenetest::sceneRunTimeout));
    // What was drawn before the loop ended is still on its way.
    for (std::vector<unsigned char> next = socket.receive(); !next.empty(); next = socket.receive()) {
      datagrams.push_back(std::move(next));
    }
  }
  EXPECT_TRUE(boxes.boxes().empty());

  const std::int32_t framesDrawn = frameCounter;
  ASSERT_GE(datagrams.size(), 12u) << "the scene streamed too few frames";
  EXPECT_EQ(static_cast<std::int32_t>(datagrams.size()), framesDrawn / 5)
      << "one datagram for each fifth of the " << framesDrawn << " frames drawn";
  std::vector<std::int32_t> everyFifth;
  for (std::int32_t frame = 5; frame <= framesDrawn; frame += 5) everyFifth.push_back(frame);
  {
    std::lock_guard lock(sentMutex);
    EXPECT_EQ(framesSent, everyFifth);
  }

  for (std::size_t i = 0; i < datagrams.size(); ++i) {
    SCOPED_TRACE("datagram " + std::to_string(i + 1));
    receive::DecodedFrame frame;
    std::string error;
    ASSERT_TRUE(receive::decodeFrame(datagrams[i].data(), datagrams[i].size(), frame, error)) << error;
    receive::exchangeRedAndBlue(frame);
    const int redTower = scenetest::find(frame, scenetest::red).pixels;
    const int yellowTower = scenetest::find(frame, scenetest::yellow).pixels;
    if (redTower <= 50 || yellowTower != 0) {
      const fs::path picture = directory / ("frame-" + std::to_string(i + 1) + ".ppm");
      scenetest::writePortablePixmap(frame, picture);
      ADD_FAILURE() << "not the view north placed for this frame (red tower " << redTower << " pixels, yellow " << yellowTower
                    << "); the frame is in " << picture;
    }
  }

  if (!HasFailure()) fs::remove_all(directory);  // the models take a few megabytes
}

}  // namespace
