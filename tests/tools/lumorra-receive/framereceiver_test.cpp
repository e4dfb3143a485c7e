/*
 * Tests the receive tool's parts in process: how decodeFrame judges datagrams, how
 * parseReceiveOptions reads a command line, and how FrameReceiver and runReceiver behave on a
 * loopback socket. The frame fed to all of them is the quadrant picture from testpictures, encoded
 * once at 512 by 256, and the helpers below cut, extend or corrupt it. Each ReceiverLoop test
 * opens a receiver on port 0 and reads back the port the system chose. It sends its datagrams
 * before calling runReceiver, so the socket must hold them until the loop reads them.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <png.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "lumorra-receive/framecheck.h"
#include "lumorra-receive/framereceiver.h"
#include "lumorra-receive/receiveoptions.h"
#include "stream/jpegencoder.h"
#include "tests/support/testpictures.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

const Bytes& validFrame() {
  // Encoded once, on first use, and shared by every test; the row stride is 512 * 3 bytes because
  // the pixels are packed RGB.
  static const Bytes bytes = [] {
    const auto pixels = streamtest::quadrantReadBack(512, 256);
    return stream::encodeJpeg({pixels.data(), 512, 256, 512 * 3}, 35).bytes;
  }();
  return bytes;
}

// Keeps the first size bytes; size must not exceed bytes.size().
Bytes cut(const Bytes& bytes, std::size_t size) { return Bytes(bytes.begin(), bytes.begin() + static_cast<long>(size)); }

// Appends FF D9, the JPEG end-of-image marker, so a check cannot rely on the marker alone to spot
// a cut frame.
Bytes withEnd(Bytes bytes) {
  bytes.push_back(0xFF);
  bytes.push_back(0xD9);
  return bytes;
}

// Seeded, so every run gets the same bytes and a failure can be repeated.
Bytes garbage(std::size_t size, unsigned seed) {
  Bytes bytes(size);
  std::mt19937 random(seed);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
  return bytes;
}

// A valid frame whose header claims a picture of 60000 by 60000 pixels.
Bytes claimingHugePicture() {
  Bytes bytes = validFrame();
  // After the FF C0 start-of-frame marker come a 2-byte segment length, 1 byte of precision, then
  // height and width in 2 bytes each, big-endian, at i+5..i+6 and i+7..i+8. The loop bound keeps
  // i+8 in range. If no such marker is found, the frame comes back unchanged.
  for (std::size_t i = 0; i + 8 < bytes.size(); ++i) {
    if (bytes[i] == 0xFF && bytes[i + 1] == 0xC0) {
      bytes[i + 5] = bytes[i + 7] = 0xEA;  // 0xEA60 = 60000
      bytes[i + 6] = bytes[i + 8] = 0x60;
      break;
    }
  }
  return bytes;
}

TEST(FrameCheck, AcceptsOnlyCompleteDecodableJpegs) {
  const Bytes& valid = validFrame();
  struct Case {
    const char* name;
    Bytes bytes;
    bool good;
  };
  const std::vector<Case> cases = {
      {"valid frame", valid, true},
      {"empty", {}, false},
      {"start marker only", {0xFF, 0xD8}, false},
      {"start and end marker only", {0xFF, 0xD8, 0xFF, 0xD9}, false},
      {"cut inside the header", cut(valid, 100), false},
      {"cut in the coded data", cut(valid, valid.size() / 2), false},
      {"last byte missing", cut(valid, valid.size() - 1), false},
      {"cut in the coded data, end marker put back", withEnd(cut(valid, valid.size() / 2)), false},
      {"cut in the header, end marker put back", withEnd(cut(valid, 300)), false},
      {"random bytes", garbage(1000, 1), false},
      {"random bytes between the markers", withEnd(Bytes{0xFF, 0xD8}), false},
      {"random body between the markers", [] {
         Bytes b{0xFF, 0xD8};
         const Bytes body = garbage(5000, 2);
         b.insert(b.end(), body.begin(), body.end());
         return withEnd(b);
       }(), false},
      {"header claims a huge picture", claimingHugePicture(), false},
  };
  // A good decode must give the encoded 512 by 256. A refused one must explain itself and leave no
  // pixels behind.
  for (const Case& c : cases) {
    receive::DecodedFrame frame;
    std::string error;
    const bool good = receive::decodeFrame(c.bytes.data(), c.bytes.size(), frame, error);
    EXPECT_EQ(good, c.good) << c.name << ": " << error;
    if (good) {
      EXPECT_EQ(frame.width, 512) << c.name;
      EXPECT_EQ(frame.height, 256) << c.name;
    } else {
      EXPECT_FALSE(error.empty()) << c.name;
      EXPECT_TRUE(frame.pixels.empty()) << c.name;
    }
  }
}

TEST(ReceiveOptions, ReadsEveryOptionAndRefusesNonsense) {
  // argv[0] is the program name, as on a real command line. The char pointers point into words,
  // which outlives the parse call.
  auto parse = [](std::vector<std::string> words, receive::ReceiveOptions& options, std::string& errors) {
    words.insert(words.begin(), "lumorra-receive");
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    std::ostringstream err;
    const auto outcome = receive::parseReceiveOptions(static_cast<int>(argv.size()), argv.data(), options, err);
    errors = err.str();
    return outcome;
  };
  receive::ReceiveOptions options;
  std::string errors;
  // With no arguments the receiver listens on every interface at port 2000 and neither shows nor
  // records frames.
  ASSERT_EQ(parse({}, options, errors), receive::ParseOutcome::Run);
  EXPECT_EQ(options.address, "0.0.0.0");
  EXPECT_EQ(options.port, 2000);
  EXPECT_FALSE(options.show);
  EXPECT_TRUE(options.recordFile.empty());

  ASSERT_EQ(parse({"-a", "239.1.2.3", "--port", "2100", "-i", "127.0.0.1", "-o", "out", "--format", "png", "-s",
                   "-n", "10", "--seconds", "2.5", "--record", "run.mkv", "-w"},
                  options, errors),
            receive::ParseOutcome::Run)
      << errors;
  EXPECT_EQ(options.address, "239.1.2.3");
  EXPECT_EQ(options.port, 2100);
  EXPECT_EQ(options.interfaceAddress, "127.0.0.1");
  EXPECT_EQ(options.outputDirectory, "out");
  EXPECT_EQ(options.format, receive::FrameFormat::Png);
  EXPECT_TRUE(options.exchangeRedAndBlue);
  EXPECT_EQ(options.maxFrames, 10u);
  EXPECT_DOUBLE_EQ(options.maxSeconds, 2.5);
  EXPECT_EQ(options.recordFile, "run.mkv");
  EXPECT_TRUE(options.show);

  receive::ReceiveOptions fresh;
  EXPECT_EQ(parse({"--help"}, fresh, errors), receive::ParseOutcome::Help);

  // Each of these must be refused with a message written to err. words[0] in the failure message
  // tells which case failed.
  const std::vector<std::vector<std::string>> wrong = {
      {"--port", "70000"}, {"--port", "-1"},      {"--port"},          {"-a", "example.org"},
      {"-i", "eth0"},      {"--frames", "0"},     {"--seconds", "-3"}, {"--format", "gif"},
      {"--swap-rb"},       {"--bogus"},          {"--record"},        {"-r", ""}};
  for (const auto& words : wrong) {
    receive::ReceiveOptions o;
    EXPECT_EQ(parse(words, o, errors), receive::ParseOutcome::Error) << words[0];
    EXPECT_FALSE(errors.empty()) << words[0];
  }
}

// The receiver on an ephemeral loopback port, fed by a plain socket.
class ReceiverLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    // The name holds the process id and the test name, so runs side by side never share a
    // directory. It is removed first and not created here: opening the receiver has to create it.
    directory = std::filesystem::current_path() / ("receiver_output_" + std::to_string(::getpid()) + "_" +
                                                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(directory);
    sender = ::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(sender, 0);
  }
  void TearDown() override {
    ::close(sender);
    std::filesystem::remove_all(directory);
  }

  receive::ReceiveOptions loopbackOptions() {
    receive::ReceiveOptions options;
    options.address = "127.0.0.1";
    options.port = 0;
    return options;
  }

  void send(unsigned short port, const Bytes& bytes) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // An ASSERT in a void helper returns only from send, so the calling test goes on after a
    // failed send.
    ASSERT_EQ(::sendto(sender, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to),
              static_cast<ssize_t>(bytes.size()));
  }

  static Bytes readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  std::filesystem::path directory;
  int sender = -1;
  // Stays false unless a test sets it, so only the options' limits end a run.
  std::atomic<bool> interrupted{false};
};

// Of the five datagrams, the truncated frame, the noise and the empty one count as malformed.
// bytes adds up every datagram, and the empty one adds 0. maxFrames = 2 ends the run at the second
// valid frame. Files are numbered from 1 and hold the received bytes unchanged.
TEST_F(ReceiverLoop, CountsMalformedDatagramsAndWritesGoodFramesAsReceived) {
  auto options = loopbackOptions();
  options.outputDirectory = directory.string();
  options.maxFrames = 2;
  receive::FrameReceiver receiver(options);
  std::string error;
  ASSERT_TRUE(receiver.open(error)) << error;
  const unsigned short port = receiver.localPort();

  const Bytes truncated = cut(validFrame(), validFrame().size() / 3);
  const Bytes noise = garbage(700, 3);
  send(port, truncated);
  send(port, validFrame());
  send(port, noise);
  send(port, Bytes{});
  send(port, validFrame());

  std::ostringstream out, log;
  EXPECT_EQ(receive::runReceiver(receiver, options, out, log, interrupted), 0);
  EXPECT_EQ(receiver.statistics().frames, 2u);
  EXPECT_EQ(receiver.statistics().malformed, 3u);
  EXPECT_EQ(receiver.statistics().bytes, truncated.size() + noise.size() + 2 * validFrame().size());
  EXPECT_NE(out.str().find("summary: 2 frames"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("3 malformed"), std::string::npos) << out.str();
  EXPECT_NE(log.str().find("malformed datagram of 0 bytes"), std::string::npos) << log.str();

  EXPECT_EQ(readFile(directory / "frame-000001.jpg"), validFrame());
  EXPECT_EQ(readFile(directory / "frame-000002.jpg"), validFrame());
  EXPECT_FALSE(std::filesystem::exists(directory / "frame-000003.jpg"));
}

TEST_F(ReceiverLoop, WritesPngFramesWithTheRenderedColoursBack) {
  auto options = loopbackOptions();
  options.outputDirectory = directory.string();
  options.format = receive::FrameFormat::Png;
  options.exchangeRedAndBlue = true;
  options.maxFrames = 1;
  receive::FrameReceiver receiver(options);
  std::string error;
  ASSERT_TRUE(receiver.open(error)) << error;
  send(receiver.localPort(), validFrame());
  std::ostringstream out, log;
  ASSERT_EQ(receive::runReceiver(receiver, options, out, log, interrupted), 0) << log.str();

  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  const std::string path = (directory / "frame-000001.png").string();
  // libpng's simplified API: begin_read reads the header, and setting format asks for RGB output.
  // PNG_IMAGE_SIZE gives the buffer size, and a stride of 0 means rows packed one after another.
  ASSERT_TRUE(png_image_begin_read_from_file(&png, path.c_str())) << png.message;
  png.format = PNG_FORMAT_RGB;
  std::vector<png_byte> pixels(PNG_IMAGE_SIZE(png));
  ASSERT_TRUE(png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr)) << png.message;
  ASSERT_EQ(png.width, 512u);
  ASSERT_EQ(png.height, 256u);
  // Rows 64 and 192 and columns 128 and 384 are the centres of the four quadrants, away from the
  // edges where JPEG errors are largest, hence a tolerance of 12 levels.
  for (int rowFromTop : {64, 192}) {
    for (int column : {128, 384}) {
      const auto rendered = streamtest::quadrantColour(column, rowFromTop, 512, 256);
      const png_byte* got = &pixels[(static_cast<std::size_t>(rowFromTop) * 512 + column) * 3];
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], rendered[c], 12) << rowFromTop << "," << column << "," << c;
    }
  }
}

TEST_F(ReceiverLoop, StopsAtTheTimeLimitOrWhenInterrupted) {
  auto options = loopbackOptions();
  // With nothing sent, the 0.2 s limit ends the run, and the summary reports zeros.
  options.maxSeconds = 0.2;
  receive::FrameReceiver receiver(options);
  std::string error;
  ASSERT_TRUE(receiver.open(error)) << error;
  std::ostringstream out, log;
  EXPECT_EQ(receive::runReceiver(receiver, options, out, log, interrupted), 0);
  EXPECT_NE(out.str().find("summary: 0 frames, 0 bytes, 0 malformed"), std::string::npos) << out.str();

  interrupted = true;
  std::ostringstream afterInterrupt;
  // These options have no time limit, so only the interrupt flag already set lets this call
  // return, and it still prints a summary.
  EXPECT_EQ(receive::runReceiver(receiver, loopbackOptions(), afterInterrupt, log, interrupted), 0);
  EXPECT_NE(afterInterrupt.str().find("summary:"), std::string::npos);
}

TEST_F(ReceiverLoop, FailsCleanlyWhenItCannotListenOrWrite) {
  auto options = loopbackOptions();
  options.address = "192.0.2.1";  // not an address of this machine: bind fails
  receive::FrameReceiver notHere(options);
  std::string error;
  EXPECT_FALSE(notHere.open(error));
  EXPECT_NE(error.find("bind"), std::string::npos) << error;

  // The output "directory" is a file, so it cannot be created.
  std::filesystem::create_directories(directory);
  std::ofstream(directory / "file") << "x";
  options = loopbackOptions();
  // A path through a regular file cannot become a directory, so open fails before any frame
  // arrives.
  options.outputDirectory = (directory / "file" / "frames").string();
  receive::FrameReceiver blocked(options);
  EXPECT_FALSE(blocked.open(error));
  EXPECT_NE(error.find("cannot create directory"), std::string::npos) << error;
}

}  // namespace
