// The capture step driven with fake frames and a recording sender: no graphics context
// and no datagram leaves the process.
#include "stream/framecapture.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <ace/INET_Addr.h>
#include <ace/Init_ACE.h>
#include <ace/SOCK_Dgram.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "config/sceneconfig.h"
#include "jpegsegments.h"
#include "lumorra-receive/framecheck.h"
#include "platform/ui/messagebox.h"
#include "stream/framecounter.h"
#include "stream/snapimage.h"
#include "tests/support/messageboxrecorder.h"
#include "tests/support/testpictures.h"

namespace {

using Box = testing_support::RecordedBox;

// Counts what reaches the frame buffer and the network, and what the operator sees.
class CaptureTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ACE::init(); }
  static void TearDownTestSuite() { ACE::fini(); }

  void SetUp() override { image = new osg::Image; }
  std::vector<Box> boxes() const { return recorder.boxes(); }

  stream::CaptureIo recordingIo() {
    return {[this](osg::Image& target) {
              readFrames.push_back(currentFrame);
              streamtest::fillImage(target, framePixels, frameWidth, frameHeight);
              return true;
            },
            [this](const ACE_SOCK_Dgram& socket, const void* data, std::size_t size, const ACE_INET_Addr& to) {
              ACE_INET_Addr local;
              socket.get_local_addr(local);
              sends.push_back({currentFrame, std::vector<std::uint8_t>(static_cast<const std::uint8_t*>(data),
                                                                       static_cast<const std::uint8_t*>(data) + size),
                               to.get_port_number(), local.get_port_number()});
              return sendResult < 0 ? sendResult : static_cast<ssize_t>(size);
            }};
  }

  void capture(std::int32_t frame, const std::string& destination = "127.0.0.1") {
    currentFrame = frame;
    stream::captureFrame(frame, image.get(), destination, recordingIo());
  }

  struct Send {
    std::int32_t frame;
    std::vector<std::uint8_t> bytes;
    unsigned short toPort;
    unsigned short fromPort;
  };

  osg::ref_ptr<osg::Image> image;
  int frameWidth = 512;
  int frameHeight = 256;
  std::vector<std::uint8_t> framePixels = streamtest::quadrantReadBack(512, 256);
  ssize_t sendResult = 0;  // negative: the send fails
  std::int32_t currentFrame = 0;
  std::vector<std::int32_t> readFrames;
  std::vector<Send> sends;
  testing_support::MessageBoxRecorder recorder;
};

TEST_F(CaptureTest, OnlyEveryFifthFrameTouchesTheFrameBufferOrTheNetwork) {
  // As the scene loop does: the count goes up just before each frame is drawn.
  frameCounter = 0;
  for (int pass = 0; pass < 16; ++pass) {
    ++frameCounter;
    capture(frameCounter);
  }
  EXPECT_EQ(readFrames, (std::vector<std::int32_t>{5, 10, 15}));
  ASSERT_EQ(sends.size(), 3u);
  for (const Send& send : sends) {
    EXPECT_EQ(send.toPort, 2000);
    EXPECT_NE(send.fromPort, 0) << "bound to an ephemeral port";
    EXPECT_EQ(streamtest::parseJpeg(send.bytes).problem, "") << "one complete JPEG per datagram";
  }
  EXPECT_TRUE(boxes().empty());
}

TEST_F(CaptureTest, CadenceFollowsTheSignedRemainder) {
  for (std::int32_t frame : {0, -5, -3, 2147483645, 2147483647, -2147483647 - 1}) capture(frame);
  // -2147483648 = -429496729 * 5 - 3, so it is not streamed.
  EXPECT_EQ(readFrames, (std::vector<std::int32_t>{0, -5, 2147483645}));
}

TEST_F(CaptureTest, DatagramIsTheEncodedFrameAndNothingMore) {
  capture(5);
  ASSERT_EQ(sends.size(), 1u);
  const auto& bytes = sends[0].bytes;
  receive::DecodedFrame frame;
  std::string error;
  ASSERT_TRUE(receive::decodeFrame(bytes.data(), bytes.size(), frame, error)) << error;
  EXPECT_EQ(frame.width, 512);
  EXPECT_EQ(frame.height, 256);
  // Top left of the view is red; it arrives in the blue channel.
  const std::uint8_t* topLeft = &frame.pixels[(64 * 512 + 64) * 3];
  EXPECT_NEAR(topLeft[0], 0, 12);
  EXPECT_NEAR(topLeft[2], 255, 12);
}

TEST_F(CaptureTest, AnotherViewportSizeIsStreamedAt512By256) {
  // After a resize the read-back holds only what the viewport covers; receivers rely
  // on 512 by 256 all the same.
  struct Size {
    int width, height;
  };
  for (const Size size : {Size{256, 128}, Size{1280, 1024}, Size{1, 1}}) {
    SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
    frameWidth = size.width;
    frameHeight = size.height;
    framePixels = streamtest::quadrantReadBack(size.width, size.height);
    sends.clear();
    capture(10);
    ASSERT_EQ(sends.size(), 1u);
    receive::DecodedFrame frame;
    std::string error;
    ASSERT_TRUE(receive::decodeFrame(sends[0].bytes.data(), sends[0].bytes.size(), frame, error)) << error;
    EXPECT_EQ(frame.width, 512);
    EXPECT_EQ(frame.height, 256);
  }
  EXPECT_TRUE(boxes().empty());
}

TEST_F(CaptureTest, NothingIsSentWhenNothingWasReadBack) {
  struct Case {
    const char* name;
    std::function<bool(osg::Image&)> read;
  };
  const Case cases[] = {
      {"no camera or viewport", [](osg::Image&) { return false; }},
      {"read reported but no data", [](osg::Image& target) {
         target.setImage(0, 0, 0, 0, 0, 0, nullptr, osg::Image::NO_DELETE);
         return true;
       }},
      {"not RGB bytes", [](osg::Image& target) {
         target.allocateImage(4, 4, 1, GL_RGBA, GL_UNSIGNED_BYTE);
         return true;
       }}};
  for (const Case& c : cases) {
    auto io = recordingIo();
    io.readFrame = c.read;
    stream::captureFrame(5, image.get(), "127.0.0.1", io);
    EXPECT_TRUE(sends.empty()) << c.name;
  }
  // No image object at all.
  stream::captureFrame(5, nullptr, "127.0.0.1", recordingIo());
  EXPECT_TRUE(readFrames.empty());
  EXPECT_TRUE(sends.empty());
  EXPECT_TRUE(boxes().empty());
}

TEST_F(CaptureTest, EveryFailedSendShowsOneBoxAndTheNextStreamedFrameTriesAgain) {
  sendResult = -1;
  for (std::int32_t frame = 1; frame <= 10; ++frame) capture(frame);
  sendResult = 0;
  for (std::int32_t frame = 11; frame <= 15; ++frame) capture(frame);

  ASSERT_EQ(sends.size(), 3u);
  EXPECT_EQ(sends[0].frame, 5);
  EXPECT_EQ(sends[1].frame, 10);
  EXPECT_EQ(sends[2].frame, 15);
  const Box failed{"Error in MultiCast Send!", "ERROR"};
  EXPECT_EQ(boxes(), (std::vector<Box>{failed, failed}));
}

// The box says nothing of where the frames were going; the log does, once for each run
// of failed sends rather than for every frame.
TEST_F(CaptureTest, TheLogNamesTheDestinationOncePerRunOfFailures) {
  capture(5, "127.0.0.9");  // a success ends any run of failures of earlier tests
  testing::internal::CaptureStderr();
  sendResult = -1;
  for (std::int32_t frame = 10; frame <= 20; frame += 5) capture(frame, "127.0.0.9");
  sendResult = 0;
  capture(25, "127.0.0.9");
  sendResult = -1;
  capture(30, "127.0.0.9");
  sendResult = 0;
  capture(35, "127.0.0.9");
  capture(40, "");
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(boxes().size(), 5u);
  const std::string failed = "Error in MultiCast Send!: frames to '127.0.0.9' port 2000 are not sent: ";
  const std::string unresolved =
      "Error in MultiCast Send!: frames to '' port 2000 are not sent: '' does not resolve to an IPv4 address\n";
  EXPECT_EQ(log.find(failed), 0u) << log;
  EXPECT_NE(log.find(failed, 1), std::string::npos) << log;
  EXPECT_EQ(log.find(failed, log.find(failed, 1) + 1), std::string::npos) << log;
  EXPECT_NE(log.find(unresolved), std::string::npos) << log;
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 3) << log;
}

TEST_F(CaptureTest, UnconvertibleDestinationCountsAsAFailedSend) {
  // Texts that the resolver rejects before any name look-up reaches the network.
  for (const std::string destination : {"", "0.0.0.0:x"}) {
    SCOPED_TRACE("'" + destination + "'");
    const std::size_t boxesBefore = boxes().size();
    capture(5, destination);
    EXPECT_TRUE(sends.empty()) << "nothing goes to whatever the failed conversion left";
    EXPECT_EQ(boxes().size(), boxesBefore + 1);
  }
}

TEST_F(CaptureTest, CallbackWithoutCameraDoesNothingVisible) {
  // A destination that could never be sent to: any send attempt would show a box.
  SceneConfig.multicastAddress = "";
  osg::ref_ptr<SnapImage> callback = new SnapImage;
  osg::RenderInfo noCamera;
  for (std::int32_t frame = 1; frame <= 10; ++frame) {
    frameCounter = frame;
    (*callback)(noCamera);
  }
  EXPECT_TRUE(boxes().empty());
  EXPECT_EQ(callback->image->data(), nullptr) << "nothing was read back";
  EXPECT_STREQ(callback->className(), "DrawCallback") << "names itself as the base callback";
}

}  // namespace
