// The emulator's trajectories: CSV reading and interpolation, and the circle.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "tools/quill-emulator/motion.h"

namespace {

class TrajectoryFile : public ::testing::Test {
 protected:
  // Names the file by process id and test name so parallel runs do not collide. A second write in
  // the same test overwrites that same file, so TearDown has only one file to remove.
  std::filesystem::path write(const std::string& text) {
    path_ = std::filesystem::current_path() /
            ("trajectory-" + std::to_string(getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".csv");
    std::ofstream(path_) << text;
    return path_;
  }
  void TearDown() override { std::filesystem::remove(path_); }
  std::filesystem::path path_;
};

TEST_F(TrajectoryFile, InterpolatesBetweenRowsAndHoldsOrWrapsAtTheEnd) {
  // The reader must skip the comment line and the blank line, accept the header's CRLF and read a
  // last row that has no line break.
  auto tr = readTrajectory(write("# recorded run\n"
                                 "time,a1,a2,a3,x,y,z,a7,a8,a9,yaw,roll,pitch\r\n"
                                 "10,0,0,-3,0,0,0,0,0,0,0,0,0\n"
                                 "\n"
                                 "12,2,4,5,20,40,60,1,1,1,0.2,0.4,0.6"));  // no final line break
  ASSERT_EQ(tr.rows.size(), 2u);
  // The rows are at 10 s and 12 s, so 1.0 s after the first row is halfway: x from 0 to 20 gives
  // 10, y from 0 to 40 gives 20 and pitch from 0 to 0.6 gives 0.3.
  const auto mid = trajectoryState(tr, 1.0);  // times count from the first row
  EXPECT_DOUBLE_EQ(mid.posX, 10.0);
  EXPECT_DOUBLE_EQ(mid.posY, 20.0);
  EXPECT_DOUBLE_EQ(mid.pitch, 0.3);
  EXPECT_EQ(mid.attribute3, -3);  // a count is taken from the earlier row, not blended
  // Past the end of the file, the last row is held.
  EXPECT_DOUBLE_EQ(trajectoryState(tr, 99.0).posX, 20.0);
  tr.loop = true;
  // With loop set, the 2 s trajectory repeats: 2.5 s wraps to 0.5 s, a quarter of the way, which
  // gives x 5.
  EXPECT_DOUBLE_EQ(trajectoryState(tr, 2.5).posX, 5.0);
}

TEST_F(TrajectoryFile, RejectsFilesItCannotUse) {
  // Each of these is refused: an empty file, a row with three columns, a time that goes back from
  // 1 to 0, and a time that is not a number.
  for (const char* text : {"", "0,1,2\n", "1,0,0,0,0,0,0,0,0,0,0,0,0\n0,0,0,0,0,0,0,0,0,0,0,0,0\n",
                           "0,0,0,0,0,0,0,0,0,0,0,0,0\nx,0,0,0,0,0,0,0,0,0,0,0,0\n"}) {
    EXPECT_THROW(readTrajectory(write(text)), std::runtime_error) << text;
  }
  EXPECT_THROW(readTrajectory("/nonexistent/trajectory.csv"), std::runtime_error);
}

TEST(CircleMotionTest, SpreadsObjectsAroundTheCircleFacingTheirWayOfTravel) {
  CircleMotion m;
  m.centreX = 5.0;
  m.radius = 100.0;
  // Two objects are spread half a circle apart: the first at centre plus radius, x 105, and the
  // second opposite, x 5 - 100 = -95.
  const auto first = circleState(m, 1, 2, 0.0);
  const auto second = circleState(m, 2, 2, 0.0);
  EXPECT_NEAR(first.posX, 105.0, 1e-9);
  EXPECT_NEAR(second.posX, -95.0, 1e-9);
  EXPECT_EQ(second.attribute2, 2.0);
  // Yaw 0 faces +Y: at (centre + r, 0) counter-clockwise travel is along +Y.
  EXPECT_NEAR(first.yaw, 0.0, 1e-12);
  // For the first object at time 0, attribute8 is expected to be positive.
  EXPECT_GT(first.attribute8, 0.0);
}

}  // namespace
