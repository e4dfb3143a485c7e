// A range day with several vehicles, across hosts of a test LAN: two emulator hosts
// publish five objects each, three generator hosts (lumorra-scene --join, no dialog)
// each follow a different object and stream to a group of their own, and two receiver
// hosts write the frames. Every object stands at the same place on the demo terrain but
// faces its own way, so the landmark towers in a frame tell whose view it is. Withdrawing
// one followed object leaves the other streams as they were.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "lanfixture.h"
#include "lumorra-receive/framecheck.h"
#include "tests/support/landmarkcolours.h"
#include "tests/support/wait.h"
#include "tools/make-demo-models/demomodels.h"

using namespace std::chrono_literals;
using testing_support::ChildProcess;
using testing_support::readWholeFile;
using testing_support::waitFor;
using testing_support::waitForText;

namespace fs = std::filesystem;

namespace {

constexpr int kPort = 17200;
constexpr double kX = 3.0, kY = 5.0;  // on the valley floor, the towers in sight along it

// Where the red tower shows, or that the camera looks south (yellow ahead, red behind).
enum class View { RedAhead, RedRightOfCentre, RedLeftOfCentre, YellowAhead, Unknown };

const char* nameOf(View v) {
  switch (v) {
    case View::RedAhead: return "red tower ahead (facing north)";
    case View::RedRightOfCentre: return "red tower right of centre (turned left)";
    case View::RedLeftOfCentre: return "red tower left of centre (turned right)";
    case View::YellowAhead: return "yellow tower ahead (facing south)";
    case View::Unknown: return "no known view";
  }
  return "";
}

// The heading that gives each view, in degrees counter-clockwise from north.
double yawFor(View v) {
  switch (v) {
    case View::RedRightOfCentre: return 18.0;
    case View::RedLeftOfCentre: return -18.0;
    case View::YellowAhead: return 180.0;
    default: return 0.0;
  }
}

View viewIn(const receive::DecodedFrame& frame) {
  const auto red = scenetest::find(frame, scenetest::red);
  const auto yellow = scenetest::find(frame, scenetest::yellow);
  if (yellow.pixels > 50 && red.pixels == 0 && std::abs(yellow.meanColumn - 256.0) < 40.0) return View::YellowAhead;
  if (red.pixels <= 50 || yellow.pixels > 0) return View::Unknown;
  if (std::abs(red.meanColumn - 256.0) < 40.0) return View::RedAhead;
  if (red.meanColumn > 330.0) return View::RedRightOfCentre;
  if (red.meanColumn < 182.0) return View::RedLeftOfCentre;
  return View::Unknown;
}

// The frame files a receiver has written so far.
std::vector<fs::path> framesIn(const fs::path& dir) {
  std::vector<fs::path> frames;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(dir, error)) frames.push_back(entry.path());
  std::sort(frames.begin(), frames.end());
  return frames;
}

// The view in the newest complete frame (the very newest may still be being written).
View latestView(const fs::path& dir, std::string& detail) {
  const auto frames = framesIn(dir);
  if (frames.size() < 2) {
    detail = "no frames in " + dir.string();
    return View::Unknown;
  }
  const fs::path& file = frames[frames.size() - 2];
  const std::string bytes = readWholeFile(file);
  receive::DecodedFrame frame;
  std::string error;
  if (!receive::decodeFrame(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), frame, error)) {
    detail = file.string() + ": " + error;
    return View::Unknown;
  }
  receive::exchangeRedAndBlue(frame);
  const auto red = scenetest::find(frame, scenetest::red);
  detail = file.string() + ": red " + std::to_string(red.pixels) + " pixels at column " +
           std::to_string(red.meanColumn) + ", yellow " + std::to_string(scenetest::find(frame, scenetest::yellow).pixels);
  return viewIn(frame);
}

struct Generator {
  int host;
  const char* follows;
  const char* group;
  int receiverHost;
  View expected;
  ChildProcess* scene = nullptr;
  fs::path frames;
};

class LanFleetTest : public LanTest {
 protected:
  // A trajectory of one row: the object stands still at the test's place, facing v.
  std::string parkedCsv(const std::string& name, View v) {
    const auto file = dir_ / (name + ".csv");
    std::ofstream out(file);
    out.precision(17);
    out << "0,0,0,0," << kX << "," << kY << "," << demomodels::terrainHeight(kX, kY) << ",0,0,0,"
        << yawFor(v) * std::numbers::pi / 180.0 << ",0,0\n";
    return file.string();
  }

  ChildProcess& startEmulator(int host, const std::string& label, const std::vector<std::pair<std::string, View>>& objects) {
    std::string names, files;
    for (const auto& [name, view] : objects) {
      names += (names.empty() ? "" : ",") + name;
      files += (files.empty() ? "" : ",") + parkedCsv(name, view);
    }
    auto& emulator = start(host, label,
                           {QUILL_EMULATOR_PATH, "--endpoint", endpoint(), "--execution", "range", "--quiet",
                            "--seconds", "150", "--rate", "10", "--name", names, "--path", "csv", "--csv", files});
    EXPECT_TRUE(waitForText(emulator.outFile(), "Publishing object", 15s)) << readWholeFile(emulator.errFile());
    return emulator;
  }

  std::string endpoint() { return "iiop://" + lan().address(0) + ":" + std::to_string(kPort); }

  void startGenerator(Generator& g) {
    const fs::path cwd = dir_ / ("generator-" + std::string(g.follows));
    fs::create_directories(cwd);
    std::ofstream(cwd / "Lumorraconfig.xml") << "<VAVID><terrainfile>terrain.osgb</terrainfile>"
                                                "<vehiclefile>vehicle.osgb</vehiclefile>"
                                                "<multicast_address>"
                                             << g.group << "</multicast_address><modelpath><path>" << DEMO_MODELS_DIR
                                             << "</path></modelpath></VAVID>\n";
    std::ofstream(cwd / "config.txt") << "TENA.ORBdefaultInitRef=" << endpoint()
                                      << "\nTENA.executionName=range\nTENA.sessionName=generator-" << g.follows
                                      << "\nLumorra.followObject=" << g.follows << "\nLumorra.pollingTrace=off\n";
    g.scene = &start(g.host, std::string("generator-") + g.follows, {SCENE_PATH, "--join", "150"}, {}, cwd);
  }

  // Waits until the receiver has written `more` frames beyond those it had, so that they
  // show the scene as it is now.
  static bool awaitFreshFrames(const Generator& g, std::size_t more) {
    const std::size_t had = framesIn(g.frames).size();
    return waitFor([&] { return framesIn(g.frames).size() >= had + more; }, 60s);
  }
};

TEST_F(LanFleetTest, EachGeneratorStreamsItsOwnVehiclesViewAndAWithdrawalTouchesNoOtherStream) {
  makeNetwork(7);
  // Host 0: the execution manager and the first emulator; host 1: the second emulator,
  // as two processes so that one followed object can be withdrawn on its own; hosts 2
  // to 4: the generators; hosts 5 and 6: the receivers.
  Generator generators[] = {
      {2, "Quill1", "239.255.42.1", 5, View::RedAhead, nullptr, {}},
      {3, "Quill10", "239.255.42.2", 5, View::YellowAhead, nullptr, {}},
      {4, "Quill7", "239.255.42.3", 6, View::RedRightOfCentre, nullptr, {}},
  };
  auto& manager = start(0, "manager", {EXECUTION_MANAGER_PATH, "--endpoint", endpoint(), "--execution", "range",
                                       "--seconds", "150"});
  ASSERT_TRUE(waitForText(manager.outFile(), "Serving execution", 15s)) << readWholeFile(manager.errFile());
  // Every object not followed faces a way no generator expects, so that a generator
  // that copied any other object (the last one listed, a name with the same prefix)
  // shows it.
  const View other = View::RedLeftOfCentre;
  startEmulator(0, "emulatorA", {{"Quill1", View::RedAhead}, {"Quill2", other}, {"Quill3", other}, {"Quill4", other},
                                 {"Quill5", other}});
  startEmulator(1, "emulatorB", {{"Quill6", other}, {"Quill8", other}, {"Quill9", other}, {"Quill10", View::YellowAhead}});
  auto& quill7 = startEmulator(1, "emulatorB7", {{"Quill7", View::RedRightOfCentre}});

  for (Generator& g : generators) {
    g.frames = dir_ / ("frames-" + std::string(g.follows));
    auto& receiver = start(g.receiverHost, std::string("receiver-") + g.follows,
                           {RECEIVER_PATH, "-a", g.group, "-i", lan().address(g.receiverHost), "-o", g.frames.string(),
                            "-t", "150"});
    ASSERT_TRUE(waitForText(receiver.outFile(), "listening on", 15s)) << readWholeFile(receiver.errFile());
  }
  for (Generator& g : generators) startGenerator(g);

  const std::string joined = "lumorra-scene: status: Joined range at " + endpoint() + "; ";
  for (Generator& g : generators) {
    SCOPED_TRACE(g.follows);
    ASSERT_TRUE(waitForText(g.scene->outFile(), joined + "Following " + g.follows + " (10 objects)", 60s))
        << readWholeFile(g.scene->outFile()) << readWholeFile(g.scene->errFile());
  }
  // Every stream still flows and shows its own vehicle's view.
  const auto expectOwnViews = [&](const char* when) {
    for (Generator& g : generators) {
      SCOPED_TRACE(std::string(g.follows) + when);
      ASSERT_TRUE(awaitFreshFrames(g, 3)) << "the stream to " << g.group << " stopped";
      std::string detail;
      EXPECT_EQ(nameOf(latestView(g.frames, detail)), nameOf(g.expected)) << detail;
      std::cout << g.follows << when << ": " << detail << "\n";
    }
  };
  expectOwnViews("");
  if (HasFatalFailure()) return;

  // Quill7 leaves; its generator keeps the last view and says the object is missing.
  quill7.sendSignal(SIGINT);
  ASSERT_EQ(quill7.waitForExit(15s), std::optional<int>(0));
  ASSERT_TRUE(waitForText(generators[2].scene->outFile(), joined + "Quill7 not in the execution", 15s))
      << readWholeFile(generators[2].scene->outFile());
  expectOwnViews(", after the withdrawal");
  if (HasFatalFailure()) return;
  // Before discovery every generator says its object is missing; once followed, the
  // other two never lose theirs.
  for (int k : {0, 1}) {
    const std::string out = readWholeFile(generators[k].scene->outFile());
    const std::size_t followed = out.find("Following " + std::string(generators[k].follows) + " (10 objects)");
    ASSERT_NE(followed, std::string::npos) << out;
    EXPECT_EQ(out.find("not in the execution", followed), std::string::npos) << out;
    EXPECT_NE(out.find("Following " + std::string(generators[k].follows) + " (9 objects)"), std::string::npos) << out;
  }

  for (Generator& g : generators) {
    g.scene->sendSignal(SIGINT);
    EXPECT_EQ(g.scene->waitForExit(30s), std::optional<int>(0)) << readWholeFile(g.scene->errFile());
  }
}

}  // namespace
