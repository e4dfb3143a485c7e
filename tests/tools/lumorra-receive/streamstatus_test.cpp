// The live window's status line and the hand-over of frames between the receiving
// thread and the window's thread, without any window.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "lumorra-receive/streamstatus.h"
#include "lumorra-receive/viewerfeed.h"

namespace {

using receive::ArrivalClock;
using std::chrono::milliseconds;

// The steps share one StreamStatus and run in order, so each step's frames and malformed datagrams
// add to all earlier ones; bytes 10010 is ten 1000-byte frames plus one 10-byte datagram.
TEST(StreamStatus, SaysHowTheStreamGoesAndWhenItHasStopped) {
  const auto start = ArrivalClock::now();
  // Turns a millisecond offset from start into an ArrivalClock time, so every arrival and every
  // look is exact and the test never has to wait.
  auto at = [&](int ms) { return start + milliseconds(ms); };
  receive::StreamStatus status(start);

  struct Step {
    const char* name;
    std::vector<int> framesAt;  // arrivals of 1000-byte frames added before looking
    int malformed;              // 10-byte datagrams added before looking
    int nowMs;
    const char* expected;
  };
  // One stream, looked at as it goes.
  const std::vector<Step> steps = {
      {"before the first frame", {}, 0, 1000, "waiting for frames  bytes 0  malformed 0"},
      {"nothing from the start", {}, 0, 3000, "no frame for 3 s  frames 0  bytes 0  malformed 0"},
      {"five frames a second", {4000, 4200, 4400, 4600, 4800, 5000, 5200, 5400, 5600, 5800}, 1, 5900,
       "frames 10  fps 5.0  newest 0.1 s ago  bytes 10010  malformed 1"},
      {"not yet stopped", {}, 0, 8700, "frames 10  fps 0.0  newest 2.9 s ago  bytes 10010  malformed 1"},
      {"stopped", {}, 0, 8800, "no frame for 3 s  frames 10  bytes 10010  malformed 1"},
      {"stopped for longer, malformed data still counted", {}, 2, 16350,
       "no frame for 10 s  frames 10  bytes 10030  malformed 3"},
      {"back again", {17000, 17500}, 0, 17600, "frames 12  fps 1.0  newest 0.1 s ago  bytes 12030  malformed 3"},
  };
  // The expected rates fit frames of the last two seconds halved: ten frames from 4.0 to 5.8 s
  // give 5.0 at 5.9 s, none between 6.7 and 8.7 s gives 0.0, and frames at 17.0 and 17.5 s give
  // 1.0 at 17.6 s. The stop notice starts once the newest frame is 3 s old (5.8 to 8.8 s) and
  // shows whole seconds, so 10.55 s reads as 10.
  for (const Step& step : steps) {
    for (int ms : step.framesAt) status.addFrame(1000, at(ms));
    for (int i = 0; i < step.malformed; ++i) status.addMalformed(10);
    EXPECT_EQ(status.text(at(step.nowMs)), step.expected) << step.name;
  }
}

// Width is what tells the pictures apart in the ViewerFeed tests; height 1 and three bytes per
// pixel keep each picture tiny.
receive::DecodedFrame pictureOfWidth(int width) {
  receive::DecodedFrame picture;
  picture.width = width;
  picture.height = 1;
  picture.pixels.assign(static_cast<std::size_t>(width) * 3, 0);
  return picture;
}

// Hands one picture to the feed as the receiving thread would, with 100 bytes of received data, so
// each frame adds 100 to the byte count; the error text is dropped and only takeFrame's result is
// returned.
bool give(receive::ViewerFeed& feed, const receive::DecodedFrame& picture, unsigned long number) {
  const unsigned char bytes[100] = {};
  std::string error;
  return feed.takeFrame({bytes, picture, ArrivalClock::now(), number}, error);
}

TEST(ViewerFeed, WindowGetsTheNewestFrameOnlyOnce) {
  receive::ViewerFeed feed;
  // An empty feed has nothing to show.
  EXPECT_FALSE(feed.takeNewest().has_value());

  // Three frames before the window looks: only the newest is shown; the older ones are
  // skipped, not queued.
  for (int width : {1, 2, 3}) ASSERT_TRUE(give(feed, pictureOfWidth(width), static_cast<unsigned long>(width)));
  auto shown = feed.takeNewest();
  ASSERT_TRUE(shown.has_value());
  EXPECT_EQ(shown->width, 3);
  // Once taken, the newest frame is gone: a second look finds nothing until another frame arrives.
  EXPECT_FALSE(feed.takeNewest().has_value());

  ASSERT_TRUE(give(feed, pictureOfWidth(4), 4));
  feed.noteMalformed(7, ArrivalClock::now());
  EXPECT_EQ(feed.takeNewest()->width, 4);
  // The trailing space keeps 'frames 4' from matching a larger count such as 'frames 40'. Skipped
  // frames still count, so four frames of 100 bytes plus the 7-byte malformed datagram give bytes
  // 407.
  EXPECT_NE(feed.statusText(ArrivalClock::now()).find("frames 4 "), std::string::npos);
  EXPECT_NE(feed.statusText(ArrivalClock::now()).find("bytes 407  malformed 1"), std::string::npos);
}

TEST(ViewerFeed, FramesFromAnotherThreadAllCountAndTheLastIsShown) {
  receive::ViewerFeed feed;
  constexpr int kFrames = 300;
  std::thread receiving([&] {
    for (int i = 1; i <= kFrames; ++i) give(feed, pictureOfWidth(i), static_cast<unsigned long>(i));
  });
  int lastShown = 0;
  // The visit limit ends the loop even if the last frame is never seen; yielding between looks
  // lets the receiving thread run.
  for (int visits = 0; lastShown < kFrames && visits < 1000000; ++visits) {
    if (auto frame = feed.takeNewest()) {
      // Widths grow with the frame number, so a shown width no larger than the previous one would
      // mean an older frame came after a newer one.
      EXPECT_GT(frame->width, lastShown) << "an older frame after a newer one";
      lastShown = frame->width;
    }
    std::this_thread::yield();
  }
  receiving.join();
  EXPECT_EQ(lastShown, kFrames);
  // All 300 frames are counted, although the window skipped most of them.
  EXPECT_NE(feed.statusText(ArrivalClock::now()).find("frames 300 "), std::string::npos);
}

}  // namespace
