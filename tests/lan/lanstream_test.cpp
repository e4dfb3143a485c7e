// The frame stream across hosts of a test LAN: the scene thread on one host streams to a
// multicast group that receivers on two other hosts have joined. The scene draws on the
// test's X display, reached from inside the host through the display's socket file.

#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>

#include "lanfixture.h"

using namespace std::chrono_literals;
using testing_support::readWholeFile;
using testing_support::waitForText;

namespace {

constexpr const char* kGroup = "239.255.42.42";

class LanStreamTest : public LanTest {};

TEST_F(LanStreamTest, ReceiversOnTwoHostsGetTheFramesTheSceneStreams) {
  makeNetwork(3);
  std::ofstream(dir_ / "Lumorraconfig.xml") << "<VAVID><terrainfile>terrain.osgb</terrainfile>"
                                               "<vehiclefile>vehicle.osgb</vehiclefile>"
                                               "<xoffset>0</xoffset><yoffset>0</yoffset><zoffset>0</zoffset>"
                                               "<multicast_address>"
                                            << kGroup << "</multicast_address><modelpath><path>" << DEMO_MODELS_DIR
                                            << "</path></modelpath></VAVID>\n";
  std::vector<testing_support::ChildProcess*> receivers;
  for (int host : {1, 2}) {
    auto& receiver = start(host, "receiver" + std::to_string(host),
                           {RECEIVER_PATH, "-a", kGroup, "-i", lan().address(host), "-n", "3", "-t", "60"});
    ASSERT_TRUE(waitForText(receiver.outFile(), "listening on", 15s)) << readWholeFile(receiver.errFile());
    receivers.push_back(&receiver);
  }
  auto& scene = start(0, "scene", {SCENE_PATH, "60"});

  for (auto* receiver : receivers) {
    EXPECT_EQ(receiver->waitForExit(70s), std::optional<int>(0)) << readWholeFile(receiver->errFile());
    const auto out = readWholeFile(receiver->outFile());
    EXPECT_NE(out.find("summary: 3 frames"), std::string::npos) << out << readWholeFile(scene.errFile());
    EXPECT_NE(out.find(" 0 malformed"), std::string::npos) << out;
  }
  scene.sendSignal(SIGINT);
  EXPECT_EQ(scene.waitForExit(30s), std::optional<int>(0)) << readWholeFile(scene.errFile());
}

}  // namespace
