// Datagrams over the loopback interface, and multicast inside a private network
// namespace that the test makes itself; nothing is ever sent anywhere else.
#include <gtest/gtest.h>

#include <ace/INET_Addr.h>
#include <ace/Init_ACE.h>
#include <ace/SOCK_Dgram.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "lumorra-receive/framecheck.h"
#include "lumorra-receive/framereceiver.h"
#include "platform/ui/messagebox.h"
#include "stream/framecapture.h"
#include "tests/support/messageboxrecorder.h"
#include "tests/support/testpictures.h"

namespace {

class FrameNetworkTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ACE::init(); }
  static void TearDownTestSuite() { ACE::fini(); }

  void SetUp() override {
    // The frame receiver shares its port, so a demo or another test run on this machine
    // would silently take some of the datagrams; a plain bind tells.
    ASSERT_TRUE(loopbackPort2000IsFree()) << "127.0.0.1:2000 is in use by another process (a demo, or another test "
                                             "run); these tests need the port to themselves";
    image = new osg::Image;
  }
  std::vector<testing_support::RecordedBox> boxes() const { return recorder.boxes(); }

  // The real send, counted.
  stream::CaptureIo io(const std::vector<std::uint8_t>& pixels, int width = 512, int height = 256) {
    return {[&pixels, width, height](osg::Image& target) {
              streamtest::fillImage(target, pixels, width, height);
              return true;
            },
            [this](const ACE_SOCK_Dgram& socket, const void* data, std::size_t size, const ACE_INET_Addr& to) {
              ++sendAttempts;
              return stream::sendDatagram(socket, data, size, to);
            }};
  }

  static bool loopbackPort2000IsFree() {
    const int probe = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (probe < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(stream::kFramePort);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool bound = ::bind(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(probe);
    return bound;
  }

  static receive::ReceiveOptions loopbackPort2000() {
    receive::ReceiveOptions options;
    options.address = "127.0.0.1";
    return options;
  }

  osg::ref_ptr<osg::Image> image;
  const std::vector<std::uint8_t> quadrants = streamtest::quadrantReadBack(512, 256);
  int sendAttempts = 0;
  testing_support::MessageBoxRecorder recorder;
  std::ostringstream log;
};

TEST_F(FrameNetworkTest, DatagramReachesAReceiverOnLoopbackPort2000) {
  receive::FrameReceiver receiver(loopbackPort2000());
  std::string error;
  ASSERT_TRUE(receiver.open(error)) << error;

  stream::captureFrame(5, image.get(), "127.0.0.1", io(quadrants));
  EXPECT_EQ(receiver.receiveOne(5000, log), receive::FrameReceiver::Outcome::Frame) << log.str();
  EXPECT_EQ(receiver.statistics().malformed, 0u);
  EXPECT_TRUE(boxes().empty());
}

TEST_F(FrameNetworkTest, HostNameDestinationIsResolvedToItsIPv4Address) {
  // The stream goes over IPv4: a name must not become an IPv6 address that the IPv4
  // socket cannot send to. localhost names 127.0.0.1 here.
  receive::FrameReceiver receiver(loopbackPort2000());
  std::string error;
  ASSERT_TRUE(receiver.open(error)) << error;

  stream::captureFrame(5, image.get(), "localhost", io(quadrants));
  EXPECT_EQ(sendAttempts, 1);
  EXPECT_EQ(recorder.texts(), std::vector<std::string>{});
  EXPECT_EQ(receiver.receiveOne(5000, log), receive::FrameReceiver::Outcome::Frame) << log.str();
}

TEST_F(FrameNetworkTest, FailingAddressShowsABoxPerStreamedFrameUntilASendSucceeds) {
  receive::FrameReceiver receiver(loopbackPort2000());
  std::string error;
  ASSERT_TRUE(receiver.open(error)) << error;

  // An empty text is refused by the resolver at once, without a name look-up.
  for (std::int32_t frame = 1; frame <= 10; ++frame) stream::captureFrame(frame, image.get(), "", io(quadrants));
  const testing_support::RecordedBox failed{"Error in MultiCast Send!", "ERROR"};
  EXPECT_EQ(boxes(), (std::vector<testing_support::RecordedBox>{failed, failed}));

  for (std::int32_t frame = 11; frame <= 15; ++frame) {
    stream::captureFrame(frame, image.get(), "127.0.0.1", io(quadrants));
  }
  EXPECT_EQ(sendAttempts, 1);
  EXPECT_EQ(boxes().size(), 2u);
  EXPECT_EQ(receiver.receiveOne(5000, log), receive::FrameReceiver::Outcome::Frame) << log.str();
}

TEST_F(FrameNetworkTest, FrameOfAMaximisedWindowStillGoesAsOne512By256Datagram) {
  receive::ReceiveOptions options = loopbackPort2000();
  options.outputDirectory = "maximised_frames_" + std::to_string(::getpid());
  receive::FrameReceiver receiver(options);
  std::string error;
  ASSERT_TRUE(receiver.open(error)) << error;

  // Noise read back from a window the size of the screen: coded at that size it would
  // be several times what one datagram carries.
  const auto noise = streamtest::noiseReadBack(1280, 1024);
  stream::captureFrame(5, image.get(), "127.0.0.1", io(noise, 1280, 1024));
  EXPECT_EQ(sendAttempts, 1);
  EXPECT_EQ(recorder.texts(), std::vector<std::string>{});
  ASSERT_EQ(receiver.receiveOne(5000, log), receive::FrameReceiver::Outcome::Frame) << log.str();

  std::ifstream in(options.outputDirectory + "/frame-000001.jpg", std::ios::binary);
  const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  receive::DecodedFrame frame;
  ASSERT_TRUE(receive::decodeFrame(bytes.data(), bytes.size(), frame, error)) << error;
  EXPECT_EQ(frame.width, 512);
  EXPECT_EQ(frame.height, 256);
  std::filesystem::remove_all(options.outputDirectory);
}

TEST(FrameMulticast, DatagramReachesAGroupMemberInAPrivateNetworkNamespace) {
  if (std::system("unshare -n true >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "cannot make a private network namespace here (unshare -n not permitted); "
                    "multicast is never tried outside one";
  }
  const std::string command = std::string("unshare -n sh -c 'ip link set lo up && ip route add 224.0.0.0/4 dev lo && "
                                          "exec \"$0\" 239.255.42.99' ") +
                              STREAM_MULTICAST_PROBE;
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

}  // namespace
