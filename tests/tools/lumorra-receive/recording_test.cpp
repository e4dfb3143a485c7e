// Recordings of the stream, read back by independent readers: FFmpeg's probe for the
// track and the timestamps, GStreamer's Matroska demuxer for the bytes of every frame.
#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "lumorra-receive/framecheck.h"
#include "lumorra-receive/streamrecorder.h"
#include "tests/support/childprocess.h"
#include "tests/support/streamframes.h"
#include "tests/support/testfolder.h"

namespace fs = std::filesystem;
using receivetest::Bytes;
using namespace std::chrono_literals;

namespace {

class Recording : public ::testing::Test {
 protected:
  void SetUp() override {
    directory = testing_support::makeTestFolder("recording");
  }
  void TearDown() override {
    if (!HasFailure()) fs::remove_all(directory);
  }

  // What both readers find in the file: the codec, the timestamps and every frame's bytes.
  struct ReadBack {
    std::string codec;
    std::vector<double> seconds;
    std::vector<Bytes> frames;
  };
  ReadBack readBack(const fs::path& file) {
    ReadBack result;
    std::string error;
    for (const auto& packet : receivetest::probeRecording(file, result.codec, error)) {
      result.seconds.push_back(packet.seconds);
    }
    EXPECT_TRUE(error.empty()) << error;
    result.frames = receivetest::demuxRecording(file, directory / "demuxed", error);
    EXPECT_TRUE(error.empty()) << error;
    return result;
  }

  fs::path directory;
};

// Frames handed to the recorder with chosen arrival times.
struct ArrivalCase {
  const char* name;
  std::vector<int> arrivalMs;  // from the first frame
};

TEST_F(Recording, HoldsEveryFrameByteForByteStampedWithItsArrival) {
  const std::vector<ArrivalCase> cases = {
      {"steady stream", {0, 200, 400, 600, 800, 1000, 1200}},
      {"pauses of 2.5 s and 0.7 s", {0, 200, 400, 2900, 3100, 3800, 4000}},
      {"frames in one millisecond", {0, 0, 0, 1, 40}},
  };
  for (const ArrivalCase& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = directory / (std::string(c.name) + ".mkv");
    receive::StreamRecorder recorder(file.string());
    std::string error;
    ASSERT_TRUE(recorder.open(error)) << error;
    const auto start = receive::ArrivalClock::now();
    std::vector<Bytes> sent;
    for (std::size_t i = 0; i < c.arrivalMs.size(); ++i) {
      sent.push_back(receivetest::streamedFrame(static_cast<int>(i)));
      receive::DecodedFrame picture;
      ASSERT_TRUE(receive::decodeFrame(sent.back().data(), sent.back().size(), picture, error)) << error;
      const receive::ReceivedFrame frame{sent.back(), picture, start + std::chrono::milliseconds(c.arrivalMs[i]),
                                         i + 1};
      ASSERT_TRUE(recorder.takeFrame(frame, error)) << error;
    }
    ASSERT_TRUE(recorder.finish(error)) << error;
    EXPECT_EQ(recorder.framesRecorded(), c.arrivalMs.size());

    const ReadBack back = readBack(file);
    EXPECT_EQ(back.codec, "mjpeg");
    EXPECT_EQ(back.frames, sent);
    ASSERT_EQ(back.seconds.size(), c.arrivalMs.size());
    for (std::size_t i = 0; i < back.seconds.size(); ++i) {
      // The container counts whole milliseconds; frames that arrived within one still
      // come one after the other.
      EXPECT_NEAR(back.seconds[i], c.arrivalMs[i] / 1000.0, 0.0035) << "frame " << i;
      if (i > 0) {
        EXPECT_GT(back.seconds[i], back.seconds[i - 1]) << "frame " << i;
      }
    }
  }
}

TEST_F(Recording, RecordingThatGotNoFrameLeavesNoFileBehind) {
  // The container library cannot write a valid file without a frame; an invalid one
  // would cost whoever opens it after a test day.
  const fs::path file = directory / "empty.mkv";
  for (const bool finishedExplicitly : {true, false}) {
    {
      receive::StreamRecorder recorder(file.string());
      std::string error;
      ASSERT_TRUE(recorder.open(error)) << error;
      EXPECT_TRUE(fs::exists(file)) << "the file is made at once, so that a wrong path shows before frames come";
      if (finishedExplicitly) {
        EXPECT_TRUE(recorder.finish(error)) << error;
      }
    }
    EXPECT_FALSE(fs::exists(file)) << (finishedExplicitly ? "after finish" : "after the recorder went");
  }
}

TEST_F(Recording, NeverWritesOverAFileOrWhereItCannot) {
  const fs::path earlier = directory / "yesterday.mkv";
  std::ofstream(earlier) << "an earlier recording";
  struct Case {
    const char* name;
    fs::path file;
    const char* says;
  };
  const std::vector<Case> cases = {
      {"existing file", earlier, "exists"},
      {"missing directory", directory / "no-such-directory" / "run.mkv", "cannot create"},
  };
  for (const Case& c : cases) {
    receive::StreamRecorder recorder(c.file.string());
    std::string error;
    EXPECT_FALSE(recorder.open(error)) << c.name;
    EXPECT_NE(error.find(c.says), std::string::npos) << c.name << ": " << error;
  }
  std::ifstream in(earlier);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "an earlier recording");
}

// The program itself, fed real datagrams on loopback, ended in each of the ways a run
// ends.
struct EndCase {
  const char* name;
  std::vector<std::string> options;
  std::optional<int> signal;  // sent once every frame has arrived
  int exitStatus;
  bool keepsLastSecond;       // a process killed outright loses the cluster in memory
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class RecordingRun : public Recording, public ::testing::WithParamInterface<EndCase> {};

TEST_P(RecordingRun, KeepsGoodFramesWithTheirPausesAndOpensAfterwards) {
  const EndCase& c = GetParam();
  const fs::path file = directory / "run.mkv";
  // Bounded in time also if this test dies before it ends the receiver; a later -t wins.
  std::vector<std::string> argv = {LUMORRA_RECEIVE_PATH, "-a", "127.0.0.1", "-p", "0", "--record", file.string(),
                                    "-t", "120"};
  argv.insert(argv.end(), c.options.begin(), c.options.end());
  testing_support::ChildProcess receiver(argv, directory, directory / "out.txt", directory / "err.txt");
  ASSERT_TRUE(testing_support::waitForText(directory / "out.txt", "listening on 127.0.0.1:", 20s))
      << testing_support::readWholeFile(directory / "err.txt");
  const std::string out = testing_support::readWholeFile(directory / "out.txt");
  const auto port = static_cast<unsigned short>(std::stoi(out.substr(out.find(':') + 1)));

  // Three frames, a pause, three more; a cut frame and noise in between are not frames.
  std::vector<Bytes> sent;
  receivetest::LoopbackSender sender;
  auto sendFrame = [&](int number) {
    sent.push_back(receivetest::streamedFrame(number));
    ASSERT_TRUE(sender.send(port, sent.back()));
    std::this_thread::sleep_for(50ms);
  };
  for (int i = 0; i < 3; ++i) sendFrame(i);
  const Bytes cut(sent[0].begin(), sent[0].begin() + static_cast<long>(sent[0].size() / 2));
  ASSERT_TRUE(sender.send(port, cut));
  const auto pauseStart = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(1500ms);
  ASSERT_TRUE(sender.send(port, Bytes{'n', 'o', 'i', 's', 'e'}));
  const double pause = std::chrono::duration<double>(std::chrono::steady_clock::now() - pauseStart).count();
  for (int i = 3; i < 6; ++i) sendFrame(i);

  if (c.signal) {
    ASSERT_TRUE(testing_support::waitForText(directory / "out.txt", "frames 6 ", 20s)) << "the frames did not arrive";
    receiver.sendSignal(*c.signal);
  }
  const auto status = receiver.waitForExit(30s);
  ASSERT_TRUE(status.has_value()) << "the receiver did not end";
  EXPECT_EQ(*status, c.exitStatus) << testing_support::readWholeFile(directory / "err.txt");

  const ReadBack back = readBack(file);
  EXPECT_EQ(back.codec, "mjpeg");
  ASSERT_EQ(back.frames.size(), back.seconds.size());
  if (c.keepsLastSecond) {
    EXPECT_EQ(back.frames, sent);
    EXPECT_NE(testing_support::readWholeFile(directory / "out.txt").find("recording: 6 frames in"), std::string::npos);
    EXPECT_NE(testing_support::readWholeFile(directory / "out.txt").find(", 2 malformed"), std::string::npos);
  } else {
    // Frames before the pause were in a cluster the pause closed.
    ASSERT_GE(back.frames.size(), 3u);
    EXPECT_EQ(back.frames, std::vector<Bytes>(sent.begin(), sent.begin() + static_cast<long>(back.frames.size())));
  }
  for (std::size_t i = 1; i < back.seconds.size(); ++i) {
    const double gap = back.seconds[i] - back.seconds[i - 1];
    if (i == 3) {
      EXPECT_NEAR(gap, pause + 0.05, 0.5) << "the pause";
    } else {
      EXPECT_LT(gap, 0.5) << "frame " << i;
      EXPECT_GT(gap, 0.0) << "frame " << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Ends, RecordingRun,
    ::testing::Values(EndCase{"FrameLimit", {"-n", "6"}, std::nullopt, 0, true},
                      EndCase{"TimeLimit", {"-t", "4"}, std::nullopt, 0, true},
                      EndCase{"CtrlC", {}, SIGINT, 0, true},
                      EndCase{"Terminated", {}, SIGTERM, 0, true},
                      EndCase{"KilledOutright", {}, SIGKILL, -SIGKILL, false}),
    [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

}  // namespace
