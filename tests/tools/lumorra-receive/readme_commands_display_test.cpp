// The commands of the README's "Watching and recording the stream", run exactly as they
// are written, against the scene thread streaming the demo terrain to 127.0.0.1:2000, on
// a display of the test's own. Whatever window a command opens must show the rendered
// picture: the view is still, so every frame is the same.
//
// The scene's view can be built once per process, so the commands run in one case.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "lumorra-receive/framecheck.h"
#include "scene/scenethread.h"
#include "state/emulatorstate.h"
#include "tests/support/childprocess.h"
#include "tests/support/messageboxrecorder.h"
#include "tests/support/privatedisplay.h"
#include "tests/support/scenefixture.h"
#include "tests/support/streamframes.h"
#include "tests/support/windowcapture.h"
#include "tests/support/workingdirectory.h"
#include "tools/make-demo-models/demomodels.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using receivetest::Bytes;

namespace {

// The scene draws from its own thread while the test takes screenshots from this one.
class XlibThreads : public ::testing::Environment {
 public:
  void SetUp() override { XInitThreads(); }
};
[[maybe_unused]] const auto* const environment = ::testing::AddGlobalTestEnvironment(new XlibThreads);

// The command lines of the README section's shell blocks.
std::vector<std::string> readmeCommands() {
  std::ifstream in(std::string(LUMORRA_SOURCE_DIR) + "/README.md");
  std::vector<std::string> commands;
  bool inSection = false, inBlock = false;
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("## ", 0) == 0) inSection = line == "## Watching and recording the stream";
    if (!inSection) continue;
    if (line.rfind("```", 0) == 0) {
      inBlock = !inBlock;
      continue;
    }
    if (inBlock && !line.empty()) commands.push_back(line);
  }
  return commands;
}

bool startsWith(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }
bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(100ms);
  }
  return true;
}

// The newest frame among the first few the scene streams (by then the camera has taken
// its place on the vehicle), received on the stream's own port.
Bytes referenceFrame() {
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(2000);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  Bytes newest;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    timeval wait{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    Bytes datagram(65536);
    for (int received = 0, silent = 0; received < 6 && silent < 60;) {
      const ssize_t size = ::recv(fd, datagram.data(), datagram.size(), 0);
      if (size <= 0) {
        ++silent;
        continue;
      }
      newest.assign(datagram.begin(), datagram.begin() + size);
      ++received;
    }
  }
  ::close(fd);
  return newest;
}

bool port2000IsFree() {
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(2000);
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return bound;
}

// Another decoder (libavcodec's, or libjpeg's under GStreamer's colour conversion)
// upsamples and converts the colour planes its own way; block means stay within a few
// levels of the picture as the test decodes it. An exchange of red and blue moves the
// red tower's blocks by a hundred levels and more.
constexpr int kOtherDecoderTolerance = 24;

// The window's name as each program sets it.
std::string windowNameOf(const std::string& command) {
  if (startsWith(command, "gst-launch-1.0")) return "gst-launch-1.0";
  if (startsWith(command, "lumorra-receive")) return "lumorra-receive";
  if (contains(command, "udp://")) return "udp://";
  return "recording.mkv";
}

int redPixels(const receive::DecodedFrame& frame) {
  int count = 0;
  for (std::size_t i = 0; i + 2 < frame.pixels.size(); i += 3) {
    if (frame.pixels[i] > 170 && frame.pixels[i + 1] < 90 && frame.pixels[i + 2] < 90) ++count;
  }
  return count;
}

TEST(ReadmeCommands, ShowAndRecordTheStreamOfAScene) {
  // The scene's window lives in static objects until the process exits.
  static receivetest::PrivateDisplay display(receivetest::PrivateDisplay::Ending::WithThisProcess);
  if (!display.ok()) GTEST_SKIP() << "no virtual display of the test's own: " << display.problem();
  ASSERT_TRUE(port2000IsFree()) << "port 2000 is in use by another process (a demo, or another test run); "
                                   "the players listen on it";
  const std::vector<std::string> commands = readmeCommands();
  ASSERT_EQ(commands.size(), 7u) << "the README section's commands changed; this test runs each of them";

  // The demo terrain, the vehicle on the valley floor looking north at the red tower.
  const fs::path directory = scenetest::makeWorkDirectory("readme-commands");
  ASSERT_TRUE(demomodels::writeModel(*demomodels::makeTerrain(), (directory / "terrain.osgb").string()));
  ASSERT_TRUE(demomodels::writeModel(*demomodels::makeVehicle(), (directory / "vehicle.osgb").string()));
  scenetest::writeSceneConfig(directory, {"terrain.osgb", "vehicle.osgb", {directory.string()}});
  EmulatorState.posX = 3.0;
  EmulatorState.posY = 5.0;
  EmulatorState.posZ = demomodels::terrainHeight(3.0, 5.0);
  testing_support::MessageBoxRecorder boxes;

  {
    testing_support::WorkingDirectory inside(directory);
    ASSERT_TRUE(startSceneGeneration());
    struct StopScene {
      ~StopScene() { stopSceneGeneration(scenetest::sceneRunTimeout); }
    } stopScene;

    const Bytes frame = referenceFrame();
    ASSERT_FALSE(frame.empty()) << "the scene streamed nothing to 127.0.0.1:2000";
    const receive::DecodedFrame reference = receivetest::renderedColours(frame);
    ASSERT_EQ(reference.width, 512);
    ASSERT_GT(redPixels(reference), 50) << "the red tower, which tells the colours apart, is not in view";

    const std::string path = fs::path(LUMORRA_RECEIVE_PATH).parent_path().string() + ":" + std::getenv("PATH");
    fs::path recording;  // made by the first command that records, played by the others
    int run = 0;
    for (const std::string& command : commands) {
      SCOPED_TRACE(command);
      const fs::path cwd = directory / ("command-" + std::to_string(++run));
      fs::create_directories(cwd);
      const bool receiver = startsWith(command, "lumorra-receive");
      const bool live = receiver || contains(command, "udp");
      if (!live) {
        ASSERT_FALSE(recording.empty()) << "no README command made recording.mkv before this one plays it";
        fs::copy_file(recording, cwd / "recording.mkv");
      }
      ::setenv("PATH", path.c_str(), 1);
      // Bounded in time also if this test dies before it ends the command; timeout hands
      // the test's Ctrl-C on to it.
      testing_support::ChildProcess child({"/usr/bin/timeout", "300", "/bin/sh", "-c", "exec " + command}, cwd,
                                          cwd / "out.txt", cwd / "err.txt");
      auto output = [&] {
        return testing_support::readWholeFile(cwd / "out.txt") + testing_support::readWholeFile(cwd / "err.txt");
      };

      if (receiver) {
        // Long enough a recording for the players to show it for a few seconds.
        const std::regex status(R"(frames (\d+) )");
        EXPECT_TRUE(waitFor(
            [&] {
              const std::string out = testing_support::readWholeFile(cwd / "out.txt");
              int frames = 0;
              for (auto m = std::sregex_iterator(out.begin(), out.end(), status); m != std::sregex_iterator(); ++m) {
                frames = std::stoi((*m)[1]);
              }
              return frames >= 40;
            },
            120s))
            << output();
      }
      if (!receiver || contains(command, "--show")) {
        unsigned long window = 0;
        int difference = 255;
        const bool shown = waitFor(
            [&] {
              if (window == 0) window = receivetest::findWindow(windowNameOf(command));
              const auto shot = window != 0 ? receivetest::captureWindow(window) : std::nullopt;
              if (!shot) return false;
              difference = receivetest::largestBlockDifference(*shot, reference);
              return difference <= kOtherDecoderTolerance;
            },
            90s);
        EXPECT_TRUE(shown) << (window == 0 ? "no window appeared" : "the window does not show the rendered picture")
                           << "; largest block difference " << difference << "\n" << output();
      }
      if (live) {
        child.sendSignal(SIGINT);
        const auto status = child.waitForExit(30s);
        if (receiver) {
          EXPECT_EQ(status, std::optional<int>(0)) << output();
        } else if (!status) {
          child.sendSignal(SIGTERM);
          child.waitForExit(10s);
        }
      } else {
        EXPECT_EQ(child.waitForExit(120s), std::optional<int>(0)) << "the player did not end at the end\n" << output();
      }

      if (receiver && contains(command, "--record recording.mkv")) {
        std::string codec, error;
        const auto packets = receivetest::probeRecording(cwd / "recording.mkv", codec, error);
        EXPECT_TRUE(error.empty()) << error;
        EXPECT_EQ(codec, "mjpeg");
        EXPECT_GE(packets.size(), 40u);
        if (recording.empty() && packets.size() >= 40) recording = cwd / "recording.mkv";
      }
      if (receiver && contains(command, "-o frames")) {
        EXPECT_TRUE(fs::exists(cwd / "frames" / "frame-000040.jpg")) << "frames not written";
      }
    }
  }
  EXPECT_TRUE(boxes.boxes().empty());
  if (!HasFailure()) fs::remove_all(directory);  // the models take a few megabytes
}

}  // namespace
