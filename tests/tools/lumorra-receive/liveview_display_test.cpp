// The live window on a virtual display of the test's own: what it shows is compared
// with screenshots taken from the X server. Frames come over loopback (or, for a group,
// inside a private network namespace).
#include <gtest/gtest.h>

#include <QApplication>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include "lumorra-receive/framereceiver.h"
#include "lumorra-receive/liveviewwindow.h"
#include "lumorra-receive/viewerfeed.h"
#include "tests/support/childprocess.h"
#include "tests/support/decimalcommalocale.h"
#include "tests/support/privatedisplay.h"
#include "tests/support/streamframes.h"
#include "tests/support/testfolder.h"
#include "tests/support/windowcapture.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using receivetest::Bytes;

namespace {

// One display and one QApplication for the whole program.
receivetest::PrivateDisplay* display = nullptr;

// A gtest global environment: SetUp runs once before any test and TearDown once after all of them.
// The display's pointer is published in `display` even when it failed, so each LiveView test can
// skip and print the display's problem; QApplication is made only on a working display, with Qt
// forced onto its X11 platform.
class DisplayEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    display_ = std::make_unique<receivetest::PrivateDisplay>();
    display = display_.get();
    if (!display_->ok()) return;
    qputenv("QT_QPA_PLATFORM", "xcb");
    // QApplication keeps references to argc and argv, so they must outlive it; statics do, and
    // stay valid after SetUp returns.
    static int argc = 1;
    static char name[] = "receive-liveview-tests";
    static char* argv[] = {name, nullptr};
    application_ = std::make_unique<QApplication>(argc, argv);
  }
  void TearDown() override {
    // The application goes first, while the display it is connected to still exists; the global
    // pointer is cleared before the display is destroyed.
    application_.reset();
    display = nullptr;
    display_.reset();
  }

 private:
  std::unique_ptr<receivetest::PrivateDisplay> display_;
  std::unique_ptr<QApplication> application_;
};

// gtest takes ownership of the environment; registering it at static initialisation puts it in
// place before RUN_ALL_TESTS.
[[maybe_unused]] const auto* const environment = ::testing::AddGlobalTestEnvironment(new DisplayEnvironment);

// Runs the event loop until the condition holds; false when the time ran out first.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = 20s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    // Events are pumped so that queued signals and repaints reach the window; without a
    // QApplication the loop only sleeps. Each round takes about 20 to 40 ms.
    if (QCoreApplication::instance() != nullptr) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

// The window shows the picture when a screenshot matches it block by block; the frames
// are decoded by the same library on both sides, so little tolerance is needed.
constexpr int kShownTolerance = 8;

// A failed capture counts as the largest possible difference, 255, so it never passes as shown.
// The difference goes out through `difference` so that a failed wait can print how close it came;
// for example 8 passes and 9 fails.
bool windowShows(unsigned long window, const receive::DecodedFrame& picture, int* difference = nullptr) {
  const auto shot = receivetest::captureWindow(window);
  const int d = shot ? receivetest::largestBlockDifference(*shot, picture) : 255;
  if (difference != nullptr) *difference = d;
  return d <= kShownTolerance;
}

class LiveView : public ::testing::Test {
 protected:
  void SetUp() override {
    if (display == nullptr || !display->ok()) {
      GTEST_SKIP() << "no virtual display of the test's own: " << (display ? display->problem() : "none");
    }
  }
};

TEST_F(LiveView, ShowsEachFrameInTheRenderedColoursAndSaysWhenFramesStop) {
  receive::ViewerFeed feed;
  receive::LiveViewWindow window(feed, "live view under test");
  window.show();

  receive::ReceiveOptions options;
  options.address = "127.0.0.1";
  // Port 0 lets the system pick a free port; the senders below read it back with localPort().
  options.port = 0;
  receive::FrameReceiver receiver(options);
  receiver.addSink(feed);
  std::string error;
  ASSERT_TRUE(receiver.open(error)) << error;
  std::atomic<bool> stop{false};
  std::ostringstream out, log;
  // The receiver runs on its own thread and hands frames to the feed, while the window is updated
  // on this thread only when waitUntil pumps events.
  std::thread receiving([&] { receive::runReceiver(receiver, options, out, log, stop); });
  // Declared after the thread, so it is destroyed first: even when an ASSERT returns early, the
  // receiving thread is stopped and joined before the receiver, feed and window it uses go away.
  struct Join {
    std::atomic<bool>& stop;
    std::thread& thread;
    ~Join() {
      stop = true;
      thread.join();
    }
  } join{stop, receiving};

  receivetest::LoopbackSender sender;
  std::vector<Bytes> frames;
  for (int i = 0; i < 3; ++i) {
    frames.push_back(receivetest::streamedFrame(i));
    ASSERT_TRUE(sender.send(receiver.localPort(), frames.back()));
  }
  // The trailing space keeps counts such as "frames 30" from matching.
  ASSERT_TRUE(waitUntil([&] { return window.statusText().startsWith("frames 3 "); }))
      << window.statusText().toStdString();
  // The byte count is the sum of the three datagrams' sizes.
  EXPECT_TRUE(window.statusText().contains("bytes " +
                                           QString::number(frames[0].size() + frames[1].size() + frames[2].size())))
      << window.statusText().toStdString();

  // The newest frame, at its own size, in the colours that were rendered.
  const unsigned long id = window.winId();
  int difference = 255;
  EXPECT_TRUE(waitUntil([&] { return windowShows(id, receivetest::renderedColours(frames[2]), &difference); }))
      << "largest block difference " << difference;
  // The window's width follows the frame; compare the height with the smaller frame at the end,
  // which brings it under 256.
  EXPECT_EQ(window.width(), 512);
  EXPECT_GT(window.height(), 256);
  // As received (red and blue still exchanged) it must not match: the test can tell.
  receive::DecodedFrame exchanged;
  ASSERT_TRUE(receive::decodeFrame(frames[2].data(), frames[2].size(), exchanged, error));
  // The same frame decoded as received must fail the comparison; this shows that the tolerance of
  // 8 is tight enough to catch red and blue exchanged.
  EXPECT_FALSE(windowShows(id, exchanged));

  // Frames stop: the status line says so; the last picture stays.
  EXPECT_TRUE(waitUntil([&] { return window.statusText().startsWith("no frame for 3 s"); }, 30s))
      << window.statusText().toStdString();
  EXPECT_TRUE(window.statusText().contains("frames 3 ")) << window.statusText().toStdString();
  EXPECT_TRUE(windowShows(id, receivetest::renderedColours(frames[2])));

  // They come back, malformed datagrams among them.
  frames.push_back(receivetest::streamedFrame(3));
  // A five-byte datagram that does not decode; it must be counted as "malformed 1" and must not
  // become the shown frame.
  ASSERT_TRUE(sender.send(receiver.localPort(), Bytes{0xFF, 0xD8, 0x00, 0xFF, 0xD9}));
  ASSERT_TRUE(sender.send(receiver.localPort(), frames.back()));
  EXPECT_TRUE(waitUntil([&] { return window.statusText().startsWith("frames 4  fps "); }))
      << window.statusText().toStdString();
  EXPECT_TRUE(window.statusText().endsWith("malformed 1")) << window.statusText().toStdString();
  EXPECT_TRUE(waitUntil([&] { return windowShows(id, receivetest::renderedColours(frames[3]), &difference); }))
      << "largest block difference " << difference;

  // A frame of another size is shown at that size; the window follows it.
  const Bytes small = receivetest::streamedFrame(4, 192, 96);
  ASSERT_TRUE(sender.send(receiver.localPort(), small));
  EXPECT_TRUE(waitUntil([&] { return windowShows(id, receivetest::renderedColours(small), &difference); }))
      << "largest block difference " << difference;
  // A height under 256 shows that the window shrank to the smaller frame.
  EXPECT_LT(window.height(), 256);
}

// TearDown keeps the folder when the test failed, so the child's out.txt and err.txt can be read
// afterwards.
class LiveViewProgram : public LiveView {
 protected:
  void SetUp() override {
    LiveView::SetUp();
    // GTEST_SKIP in the base SetUp only returns from that function; this check stops the folder
    // from being made for a skipped test.
    if (IsSkipped()) return;
    directory = testing_support::makeTestFolder("liveview");
  }
  void TearDown() override {
    if (!HasFailure() && !directory.empty()) fs::remove_all(directory);
  }
  fs::path directory;
};

TEST_F(LiveViewProgram, ShowsRecordsAndWritesFramesAtOnceAndEndsCleanly) {
  // Numbers written after the window's toolkit has read the locale are checked under one
  // that writes decimal commas.
  const testing_support::DecimalCommaLocale locale;
  // Set before each child starts, so the child inherits the locale; LOCPATH is set only when the
  // locale lives in a folder of its own.
  if (locale.usable()) {
    if (!locale.locPath().empty()) ::setenv("LOCPATH", locale.locPath().c_str(), 1);
    ::setenv("LC_ALL", testing_support::DecimalCommaLocale::kName, 1);
  }
  // Unsets both variables when the test ends, whichever way it ends.
  struct Environment {
    ~Environment() {
      ::unsetenv("LOCPATH");
      ::unsetenv("LC_ALL");
    }
  } restore;

  struct Case {
    const char* name;
    bool closeTheWindow;  // otherwise Ctrl-C
  };
  // Each way of ending runs its own receiver in its own subfolder.
  for (const Case& c : {Case{"Ctrl-C", false}, Case{"window closed", true}}) {
    SCOPED_TRACE(c.name);
    const fs::path run = directory / (c.closeTheWindow ? "closed" : "interrupted");
    fs::create_directories(run);
    // With port 0 the program picks its port and prints it in its "listening on" line, which is
    // parsed below.
    testing_support::ChildProcess receiver({LUMORRA_RECEIVE_PATH, "-a", "127.0.0.1", "-p", "0", "--show", "--record",
                                            (run / "run.mkv").string(), "-o", (run / "frames").string()},
                                           run, run / "out.txt", run / "err.txt");
    ASSERT_TRUE(testing_support::waitForText(run / "out.txt", "listening on 127.0.0.1:", 30s))
        << testing_support::readWholeFile(run / "err.txt");
    const std::string listening = testing_support::readWholeFile(run / "out.txt");
    const std::string where = listening.substr(listening.find("127.0.0.1:"));
    const auto port = static_cast<unsigned short>(std::stoi(where.substr(where.find(':') + 1)));
    unsigned long window = 0;
    // The lambda assigns the id as it tests it, so the found window is kept after the wait.
    ASSERT_TRUE(waitUntil([&] { return (window = receivetest::findWindow("lumorra-receive 127.0.0.1:")) != 0; }))
        << "no window";

    receivetest::LoopbackSender sender;
    std::vector<Bytes> frames;
    for (int i = 0; i < 3; ++i) {
      frames.push_back(receivetest::streamedFrame(10 + i));
      ASSERT_TRUE(sender.send(port, frames.back()));
    }
    int difference = 255;
    EXPECT_TRUE(waitUntil([&] { return windowShows(window, receivetest::renderedColours(frames[2]), &difference); }))
        << "largest block difference " << difference;

    if (c.closeTheWindow) {
      receivetest::closeWindow(window);
    } else {
      receiver.sendSignal(SIGINT);
    }
    // An empty optional means the program was still running after 30 s.
    const auto status = receiver.waitForExit(30s);
    ASSERT_TRUE(status.has_value()) << "still running";
    EXPECT_EQ(*status, 0) << testing_support::readWholeFile(run / "err.txt");

    std::string error;
    // The recording must hold exactly the three datagrams, byte for byte and in order.
    EXPECT_EQ(receivetest::demuxRecording(run / "run.mkv", run / "demuxed", error), frames) << error;
    for (int i = 0; i < 3; ++i) {
      char name[32];
      // Files are numbered from 1 in six digits: i = 0 reads frame-000001.jpg.
      std::snprintf(name, sizeof name, "frame-%06d.jpg", i + 1);
      std::ifstream in(run / "frames" / name, std::ios::binary);
      EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), frames[i]) << name;
    }
    const std::string out = testing_support::readWholeFile(run / "out.txt");
    // The numbers need a decimal point, for example "in 1.2 s (2.5 frames per second)"; under the
    // decimal-comma locale, a comma fails the match.
    EXPECT_TRUE(std::regex_search(out, std::regex(R"(summary: 3 frames, \d+ bytes, 0 malformed in \d+\.\d s \(\d+\.\d frames per second\))")))
        << out;
    EXPECT_NE(out.find("recording: 3 frames in"), std::string::npos) << out;
  }
  if (!locale.usable()) {
    std::cout << "no decimal-comma locale could be made (" << locale.why()
              << "); numbers checked in the default locale\n";
  }
}

// The group is joined inside a private network namespace, where a sender on the loopback
// interface reaches it; the window shows on the test's display through its socket file.
TEST_F(LiveViewProgram, ShowsAndRecordsAGroupInAPrivateNetworkNamespace) {
  // A throwaway command probes whether unshare -n is allowed; the group is never used without it.
  if (std::system("unshare -n true >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "cannot make a private network namespace here (unshare -n not permitted); "
                    "multicast is never tried outside one";
  }
  const std::string group = "239.255.42.97";
  // The script brings lo up and routes all multicast through it, exiting 3 if it cannot. It then
  // starts the receiver in the background, ending after 4 frames or 60 s, and polls for up to 200
  // × 0.1 s = 20 s for its "listening" line. Next it sends 4 frames 200 ms apart, killing the
  // receiver and exiting 4 if that fails. Otherwise the script ends with the receiver's status.
  const std::string script =
      "ip link set lo up && ip route add 224.0.0.0/4 dev lo || exit 3\n"
      "'" LUMORRA_RECEIVE_PATH "' -a " + group + " -i 127.0.0.1 -p 2000 --show --record run.mkv -n 4 -t 60 "
      ">out.txt 2>err.txt &\n"
      "receiver=$!\n"
      "for i in $(seq 1 200); do grep -q listening out.txt 2>/dev/null && break; sleep 0.1; done\n"
      "'" RECEIVE_FRAME_SENDER_PATH "' " + group + " 2000 4 200 || { kill $receiver; exit 4; }\n"
      "wait $receiver\n";
  {
    // The temporary stream is closed at the brace, so the script is flushed before sh reads it.
    std::ofstream(directory / "run-in-namespace.sh") << script;
  }
  // Run from the folder, so the script's relative files (out.txt, err.txt, run.mkv) land there.
  const std::string command = "cd '" + directory.string() + "' && unshare -n sh run-in-namespace.sh";
  const int status = std::system(command.c_str());
  // std::system returns a wait status: 3 means the routing failed, 4 the sender failed, and any
  // other status is the receiver's own.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "status " << status << "\n" << testing_support::readWholeFile(directory / "err.txt");
  const std::string out = testing_support::readWholeFile(directory / "out.txt");
  EXPECT_NE(out.find("summary: 4 frames"), std::string::npos) << out;
  std::string error;
  std::vector<Bytes> sent;
  // These are the frames the sender sends for COUNT 4: streamedFrame(0) to streamedFrame(3).
  for (int i = 0; i < 4; ++i) sent.push_back(receivetest::streamedFrame(i));
  EXPECT_EQ(receivetest::demuxRecording(directory / "run.mkv", directory / "demuxed", error), sent) << error;
}

}  // namespace
