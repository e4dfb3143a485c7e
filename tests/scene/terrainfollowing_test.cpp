/*
 * Tests followTerrain, which reads EmulatorState and places the PositionAttitudeTransform that
 * vehicleTransform points to. It sets the position from the emulator, rounded to single precision,
 * and the attitude from the surface found vertically in terrainModel, with the emulator's yaw,
 * roll and pitch added; the attitude is also left in terrainAttitude. The fixture installs a fresh
 * vehicle and zeroed state in SetUp, and in TearDown zeroes the state and clears both globals. The
 * cases cover tilted, downward-facing and near-vertical planes, missing terrain, the search's
 * height range, overlapping surfaces, k-d trees, transforms, float rounding and non-finite states
 * with their log messages.
 */
#include "scene/terrainfollowing.h"

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <osg/MatrixTransform>
#include <osg/Notify>
#include <osg/PositionAttitudeTransform>

#include "scene/sceneobjects.h"
#include "state/emulatorstate.h"
#include "terrainfixtures.h"

namespace {

using scenetest::makeTerrain;
using scenetest::Plane;

constexpr double pi = std::numbers::pi;

// Quaternions here are osg::Quat (x, y, z, w); products are Hamilton products, so
// hamilton(a, b) turns by b first, then by a.
osg::Quat hamilton(const osg::Quat& a, const osg::Quat& b) {
  // Written out by components in osg::Quat's (x, y, z, w) order, so expectations don't depend on
  // osg::Quat's own multiplication order.
  return osg::Quat(a.w() * b.x() + a.x() * b.w() + a.y() * b.z() - a.z() * b.y(),
                   a.w() * b.y() - a.x() * b.z() + a.y() * b.w() + a.z() * b.x(),
                   a.w() * b.z() + a.x() * b.y() - a.y() * b.x() + a.z() * b.w(),
                   a.w() * b.w() - a.x() * b.x() - a.y() * b.y() - a.z() * b.z());
}
// Unit half-angle quaternions; aboutZ(1.0) turns by 1 radian about +Z.
osg::Quat aboutX(double t) { return osg::Quat(std::sin(t / 2), 0, 0, std::cos(t / 2)); }
osg::Quat aboutY(double t) { return osg::Quat(0, std::sin(t / 2), 0, std::cos(t / 2)); }
osg::Quat aboutZ(double t) { return osg::Quat(0, 0, std::sin(t / 2), std::cos(t / 2)); }

// q and -q are the same attitude.
::testing::AssertionResult sameAttitude(const osg::Quat& actual, const osg::Quat& expected, double tolerance = 1e-6) {
  const osg::Vec4d a = actual.asVec4(), e = expected.asVec4();
  // Non-finite attitudes get their own message before the distance test.
  if (!(std::isfinite(a.x()) && std::isfinite(a.y()) && std::isfinite(a.z()) && std::isfinite(a.w())))
    return ::testing::AssertionFailure() << "attitude is not finite";
  if (std::min((a - e).length(), (a + e).length()) <= tolerance) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "attitude (" << a.x() << ", " << a.y() << ", " << a.z() << ", " << a.w()
                                       << ") expected (" << e.x() << ", " << e.y() << ", " << e.z() << ", "
                                       << e.w() << ")";
}

osg::Vec3d planeNormal(const Plane& plane) {
  // The plane z = h + sx*x + sy*y has normal (-sx, -sy, 1); for sx = -0.4, sy = 0.7 that is (0.4,
  // -0.7, 1) / 1.2845.
  osg::Vec3d n(-plane.slopeX, -plane.slopeY, 1.0);
  n.normalize();
  return n;
}

struct Emulator {
  // Mirrors the EmulatorState fields so cases can be written with designated initializers.
  double posX = 0, posY = 0, posZ = 0, yaw = 0, roll = 0, pitch = 0;
};

class FollowTerrain : public testing::Test {
 protected:
  void SetUp() override {
    vehicle = new osg::PositionAttitudeTransform;
    // followTerrain moves whatever vehicleTransform points to, so it is pointed at this fixture's
    // vehicle.
    vehicleTransform = vehicle.get();
    set(Emulator{});
  }
  void TearDown() override {
    set(Emulator{});
    vehicleTransform = nullptr;
    // Cleared because the fixture's ref_ptrs are about to release these nodes.
    terrainModel = nullptr;
  }

  void useTerrain(osg::Node* node) {
    // makeTerrain returns a temporary ref_ptr; holding it here keeps the node alive while
    // terrainModel points at it.
    terrain = node;
    terrainModel = node;
  }
  static void set(const Emulator& e) {
    EmulatorState.posX = e.posX;
    EmulatorState.posY = e.posY;
    EmulatorState.posZ = e.posZ;
    EmulatorState.yaw = e.yaw;
    EmulatorState.roll = e.roll;
    EmulatorState.pitch = e.pitch;
  }
  // The vehicle's up axis is its attitude applied to +Z.
  osg::Vec3d vehicleUp() const { return vehicle->getAttitude() * osg::Vec3d(0, 0, 1); }

  osg::ref_ptr<osg::PositionAttitudeTransform> vehicle;
  osg::ref_ptr<osg::Node> terrain;
};

struct AttitudeCase {
  const char* name;
  Plane plane;
  Emulator emulator;
  osg::Quat expected;
};

class AttitudeOnTerrain : public FollowTerrain, public testing::WithParamInterface<AttitudeCase> {};

TEST_P(AttitudeOnTerrain, TiltOfTheSurfaceWithTheEmulatorAnglesAdded) {
  const AttitudeCase& c = GetParam();
  useTerrain(makeTerrain({c.plane}).get());
  set(c.emulator);
  followTerrain();
  EXPECT_TRUE(sameAttitude(vehicle->getAttitude(), c.expected));
  EXPECT_TRUE(sameAttitude(terrainAttitude, c.expected));
  // The emulator's position is used as it is, not snapped to the surface; each value here is exact
  // in single precision.
  EXPECT_EQ(vehicle->getPosition(), osg::Vec3d(c.emulator.posX, c.emulator.posY, c.emulator.posZ));
}

// With slope tan(tilt), the surface makes an angle of exactly tilt with the horizontal.
const double tilt = 0.3;
const Plane flat{};
const Plane risingAlongX{.slopeX = std::tan(tilt)};  // tilt -0.3 about Y
const Plane risingAlongY{.slopeY = std::tan(tilt)};  // tilt +0.3 about X

// Roll turns about Y and pitch about X, with yaw applied outermost. In TiltedAlongXWithRollAndYaw,
// roll 0.1 joins the tilt's -0.3 about Y, giving aboutY(-0.2) under aboutZ(0.25).
INSTANTIATE_TEST_SUITE_P(
    Table, AttitudeOnTerrain,
    testing::Values(
        AttitudeCase{"FlatAtRest", flat, {}, osg::Quat()},
        AttitudeCase{"FlatWithYaw", flat, {.posX = 3, .posY = -4, .posZ = 7, .yaw = 1.0}, aboutZ(1.0)},
        AttitudeCase{"FlatWithAllAngles",
                     flat,
                     {.posX = -10, .posY = 20, .posZ = -2, .yaw = 0.5, .roll = 0.2, .pitch = -0.1},
                     hamilton(aboutZ(0.5), hamilton(aboutY(0.2), aboutX(-0.1)))},
        // The emulator's height is its own: the vehicle may float above or sink below.
        AttitudeCase{"FlatFarAbove", flat, {.posZ = 5000, .pitch = 0.4}, aboutX(0.4)},
        AttitudeCase{"TiltedAlongX", risingAlongX, {.posX = 12, .posY = 5, .posZ = 1}, aboutY(-tilt)},
        AttitudeCase{"TiltedAlongY", risingAlongY, {.posX = -7, .posY = 9}, aboutX(tilt)},
        // Angles are added one by one to the tilt's own angles, then recomposed.
        AttitudeCase{"TiltedAlongXWithRollAndYaw",
                     risingAlongX,
                     {.yaw = 0.25, .roll = 0.1},
                     hamilton(aboutZ(0.25), aboutY(-tilt + 0.1))},
        AttitudeCase{"TiltedAlongYWithPitch", risingAlongY, {.posX = 1, .pitch = -0.5}, aboutX(tilt - 0.5)}),
    [](const testing::TestParamInfo<AttitudeCase>& info) { return info.param.name; });

TEST_F(FollowTerrain, UpAxisFollowsASurfaceSlopingInBothDirections) {
  const Plane slope{.height = 3, .slopeX = -0.4, .slopeY = 0.7};
  useTerrain(makeTerrain({slope}).get());
  set({.posX = 20, .posY = -30, .posZ = 100});
  followTerrain();
  // The vehicle is 100 units above the surface and still takes its normal.
  EXPECT_NEAR((vehicleUp() - planeNormal(slope)).length(), 0.0, 1e-6);
}

TEST_F(FollowTerrain, SurfaceFacingDownTurnsTheVehicleUpsideDown) {
  useTerrain(makeTerrain({Plane{.facingDown = true}}).get());
  followTerrain();
  // Reversed winding makes the surface's normal point down, and the vehicle's up follows it to -Z.
  EXPECT_NEAR((vehicleUp() - osg::Vec3d(0, 0, -1)).length(), 0.0, 1e-6);
}

TEST_F(FollowTerrain, NearlyVerticalFaceGivesAFiniteAttitude) {
  // At x = 0.01 this cliff is at z = 10, and its normal lies within about 0.001 of horizontal.
  const Plane cliff{.slopeX = 1000.0, .halfSize = 5.0, .cells = 4};
  useTerrain(makeTerrain({cliff}).get());
  set({.posX = 0.01, .posY = 0.3, .yaw = 0.2});
  followTerrain();
  const osg::Vec4d q = vehicle->getAttitude().asVec4();
  ASSERT_TRUE(std::isfinite(q.x()) && std::isfinite(q.y()) && std::isfinite(q.z()) && std::isfinite(q.w()));
  // The attitude must also stay a unit quaternion.
  EXPECT_NEAR(q.length(), 1.0, 1e-9);
}

TEST_F(FollowTerrain, WithoutTerrainBelowThePositionFollowsAndTheAttitudeStays) {
  useTerrain(makeTerrain({risingAlongY}).get());
  set({.posX = 5, .posY = 5, .yaw = 0.7});
  followTerrain();
  const osg::Quat onTerrain = vehicle->getAttitude();
  ASSERT_TRUE(sameAttitude(onTerrain, hamilton(aboutZ(0.7), aboutX(tilt))));

  set({.posX = 500, .posY = -3, .posZ = 2, .yaw = -1.0, .roll = 0.3, .pitch = 0.2});
  // x = 500 is beyond the plane's half size of 50, so nothing is found: the position still
  // follows, but the attitude keeps its value from the last frame with terrain, even though all
  // three angles changed.
  followTerrain();
  EXPECT_EQ(vehicle->getPosition(), osg::Vec3d(500, -3, 2));
  EXPECT_TRUE(sameAttitude(vehicle->getAttitude(), onTerrain));
}

TEST_F(FollowTerrain, TerrainOutsideTheSearchedHeightsIsNotFound) {
  // The vertical search runs from +9999 down to -9999.
  useTerrain(makeTerrain({Plane{.height = 10001, .slopeX = 0.5}, Plane{.height = -10001, .slopeY = 0.5}}).get());
  set({.posX = 1, .posY = 1, .yaw = 1.2});
  followTerrain();
  // posZ was left at 0. The attitude is the identity set in SetUp, not yaw 1.2, because the angles
  // are used only with terrain below.
  EXPECT_EQ(vehicle->getPosition(), osg::Vec3d(1, 1, 0));
  EXPECT_TRUE(sameAttitude(vehicle->getAttitude(), osg::Quat()));

  // At x = 1 this plane is at z = 9998.5, inside the search, so it is found.
  useTerrain(makeTerrain({Plane{.height = 9998, .slopeX = 0.5}}).get());
  followTerrain();
  EXPECT_FALSE(sameAttitude(vehicle->getAttitude(), osg::Quat()));
}

class TwoSurfaces : public FollowTerrain, public testing::WithParamInterface<bool> {};

// At (4, -6) the lower plane is at z = -0.8 and the upper one at about 48.1, above the vehicle at
// 10; the expected attitude is the upper plane's tilt in either drawable order.
TEST_P(TwoSurfaces, TheUpperSurfaceWinsEvenAboveTheVehicle) {
  const Plane lower{.height = 0, .slopeX = -0.2};
  const Plane upper{.height = 50, .slopeY = std::tan(tilt)};
  const bool upperFirst = GetParam();
  useTerrain(upperFirst ? makeTerrain({upper, lower}).get() : makeTerrain({lower, upper}).get());
  set({.posX = 4, .posY = -6, .posZ = 10});
  followTerrain();
  EXPECT_TRUE(sameAttitude(vehicle->getAttitude(), aboutX(tilt)));
}

INSTANTIATE_TEST_SUITE_P(BothDrawableOrders, TwoSurfaces, testing::Bool());

TEST_F(FollowTerrain, KdTreesChangeNothing) {
  const std::initializer_list<Plane> surfaces = {Plane{.height = -20, .slopeX = 0.3, .slopeY = -0.1},
                                                 Plane{.height = 40, .slopeX = -0.6, .slopeY = 0.2}};
  osg::ref_ptr<osg::Geode> withTrees = makeTerrain(surfaces, true);
  osg::ref_ptr<osg::Geode> without = makeTerrain(surfaces, false);
  // Confirms that one terrain has trees and the other none, so the comparison below means
  // something.
  ASSERT_NE(dynamic_cast<osg::KdTree*>(withTrees->getDrawable(0)->asGeometry()->getShape()), nullptr);
  ASSERT_EQ(without->getDrawable(0)->asGeometry()->getShape(), nullptr);

  for (const Emulator& e : {Emulator{.posX = 11, .posY = 13, .yaw = 0.3}, Emulator{.posX = -40, .posY = 33}}) {
    set(e);
    useTerrain(withTrees.get());
    followTerrain();
    const osg::Quat fromTrees = vehicle->getAttitude();
    useTerrain(without.get());
    followTerrain();
    // 1e-12 demands practically the same answer from both intersection paths.
    EXPECT_TRUE(sameAttitude(vehicle->getAttitude(), fromTrees, 1e-12));
  }
}

TEST_F(FollowTerrain, NormalIsTakenInTheGeometrysOwnCoordinates) {
  // A transform inside the terrain model moves where the surface is found but does
  // not turn the normal; the transforms above the terrain model are not applied.
  osg::ref_ptr<osg::MatrixTransform> turned =
      new osg::MatrixTransform(osg::Matrixd::rotate(0.2, osg::Vec3d(1, 0, 0)) * osg::Matrixd::translate(0, 0, 100));
  turned->addChild(makeTerrain({flat}).get());
  osg::ref_ptr<osg::MatrixTransform> outOfRange = new osg::MatrixTransform(osg::Matrixd::translate(0, 0, 50000));
  outOfRange->addChild(turned.get());
  useTerrain(turned.get());
  set({.posX = 2, .posY = 2, .roll = 0.1});
  followTerrain();
  // Only the roll remains: the 0.2 turn of the terrain's own transform does not reach the normal,
  // and the outer 50000 lift is ignored.
  EXPECT_TRUE(sameAttitude(vehicle->getAttitude(), aboutY(0.1)));
}

struct PositionCase {
  double emulator;
  double placed;
};

class SinglePrecisionPosition : public FollowTerrain, public testing::WithParamInterface<PositionCase> {};

TEST_P(SinglePrecisionPosition, EveryCoordinateIsRoundedToTheNearestFloat) {
  useTerrain(makeTerrain({flat}).get());
  const PositionCase c = GetParam();
  set({.posX = c.emulator, .posY = -c.emulator, .posZ = c.emulator / 2});
  followTerrain();
  // Exact float results: 100000.3 rounds to 100000.296875, and 16777217 rounds to 16777216, since
  // the float spacing above 2^24 is 2 and the tie goes to even.
  EXPECT_EQ(vehicle->getPosition().x(), c.placed);
  EXPECT_EQ(vehicle->getPosition().y(), -c.placed);
  EXPECT_EQ(vehicle->getPosition().z(), static_cast<double>(static_cast<float>(c.emulator / 2)));
}

INSTANTIATE_TEST_SUITE_P(Table, SinglePrecisionPosition,
                         testing::Values(PositionCase{100000.3, 100000.296875}, PositionCase{0.1, 0.100000001490116119384765625},
                                         PositionCase{16777217.0, 16777216.0}, PositionCase{2.5, 2.5}));

// Keeps the notice-level messages of the scene-graph library while it lives.
class NoticeLog : public osg::NotifyHandler {
 public:
  void notify(osg::NotifySeverity severity, const char* message) override {
    // Lower severities are more serious, so this keeps ALWAYS, FATAL, WARN and NOTICE.
    if (severity <= osg::NOTICE) lines.emplace_back(message);
  }
  int count(const std::string& text) const {
    int n = 0;
    // Counts lines that contain the text, not occurrences within a line.
    for (const std::string& line : lines) n += line.find(text) != std::string::npos ? 1 : 0;
    return n;
  }
  std::vector<std::string> lines;
};

class CapturedNotices {
 public:
  // The previous handler and level are saved and restored, so other tests' logging is unchanged;
  // NOTICE lets notices reach the handler.
  CapturedNotices() : previousHandler_(osg::getNotifyHandler()), previousLevel_(osg::getNotifyLevel()) {
    osg::setNotifyLevel(osg::NOTICE);
    osg::setNotifyHandler(log_.get());
  }
  ~CapturedNotices() {
    osg::setNotifyHandler(previousHandler_.get());
    osg::setNotifyLevel(previousLevel_);
  }
  const NoticeLog& log() const { return *log_; }

 private:
  osg::ref_ptr<osg::NotifyHandler> previousHandler_;
  osg::NotifySeverity previousLevel_;
  osg::ref_ptr<NoticeLog> log_ = new NoticeLog;
};

// Substrings of the messages logged when a held placement begins and when following resumes.
const char* const kHeld = "gives no finite placement";
const char* const kFollowing = "gives a finite placement again";

bool isFinite(const osg::Quat& q) {
  return std::isfinite(q.x()) && std::isfinite(q.y()) && std::isfinite(q.z()) && std::isfinite(q.w());
}

struct BadStateCase {
  const char* name;
  // Chooses which field of the usable state gets the bad value.
  double Emulator::*field;
  double value;
  bool overTerrain = true;
  bool held = true;  // whether the state leaves the placement as it was
};

// Lets gtest print the case's name instead of its raw bytes.
void PrintTo(const BadStateCase& c, std::ostream* os) { *os << c.name; }

class BadEmulatorState : public FollowTerrain, public testing::WithParamInterface<BadStateCase> {};

// An episode of bad states: the placement stays that of the last usable state, the
// log says so once, and the next usable state is followed again.
TEST_P(BadEmulatorState, KeepsTheLastFinitePlacementAndSaysSoOncePerEpisode) {
  const BadStateCase& c = GetParam();
  CapturedNotices notices;
  useTerrain(makeTerrain({risingAlongY}).get());

  set({.posX = 5, .posY = 5, .posZ = 2, .yaw = 0.7, .roll = 0.1, .pitch = -0.2});
  followTerrain();
  ASSERT_TRUE(isFinite(vehicle->getAttitude()));

  const Emulator usable[] = {{.posX = -3, .posY = 4, .posZ = 1, .yaw = -0.4}, {.posX = 7, .posY = -8, .pitch = 0.3}};
  for (int episode = 1; episode <= 2; ++episode) {
    SCOPED_TRACE("episode " + std::to_string(episode));
    const osg::Vec3d lastPosition = vehicle->getPosition();
    const osg::Vec4d lastAttitude = vehicle->getAttitude().asVec4();
    Emulator bad = usable[episode - 1];
    // Moved to (500, 500), beyond the plane's half size of 50, so no terrain lies below.
    if (!c.overTerrain) bad.posX = bad.posY = 500;
    bad.*c.field = c.value;
    set(bad);
    // Three frames per episode, so a single message per episode shows as a count equal to the
    // episode number.
    for (int frame = 0; frame < 3; ++frame) followTerrain();
    if (c.held) {
      EXPECT_EQ(vehicle->getPosition(), lastPosition);
      EXPECT_EQ(vehicle->getAttitude().asVec4(), lastAttitude);
      // terrainAttitude is held along with the vehicle's attitude.
      EXPECT_EQ(terrainAttitude.asVec4(), lastAttitude);
      EXPECT_EQ(notices.log().count(kHeld), episode);
    } else {
      EXPECT_TRUE(isFinite(vehicle->getAttitude()));
      EXPECT_TRUE(std::isfinite(vehicle->getPosition().length()));
      EXPECT_EQ(notices.log().count(kHeld), 0);
    }

    const Emulator& next = usable[episode - 1];
    set(next);
    followTerrain();
    // The second frame shows the resumed message is not repeated while the state stays usable.
    followTerrain();
    EXPECT_EQ(vehicle->getPosition(), osg::Vec3d(next.posX, next.posY, next.posZ));
    EXPECT_TRUE(sameAttitude(vehicle->getAttitude(),
                             hamilton(aboutZ(next.yaw), hamilton(aboutY(next.roll), aboutX(tilt + next.pitch)))));
    EXPECT_EQ(notices.log().count(kFollowing), c.held ? episode : 0);
  }
}

// Values that are non-finite in double precision from the start; the next cases reach infinity
// only once rounded to single precision.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Table, BadEmulatorState,
    testing::Values(BadStateCase{"NaNX", &Emulator::posX, nan}, BadStateCase{"InfiniteY", &Emulator::posY, inf},
                    BadStateCase{"MinusInfiniteZ", &Emulator::posZ, -inf},
                    // Finite as a double, infinite once in single precision.
                    BadStateCase{"BeyondSinglePrecisionX", &Emulator::posX, 1e308},
                    BadStateCase{"BeyondSinglePrecisionZ", &Emulator::posZ, -4e38},
                    BadStateCase{"NaNYaw", &Emulator::yaw, nan}, BadStateCase{"InfiniteRoll", &Emulator::roll, inf},
                    BadStateCase{"MinusInfinitePitch", &Emulator::pitch, -inf},
                    // Meaningless, but it still turns the vehicle to a finite attitude.
                    BadStateCase{"HugePitch", &Emulator::pitch, 1e308, true, false},
                    // Without terrain below, the angles are not used: the position follows.
                    BadStateCase{"NaNYawWithoutTerrain", &Emulator::yaw, nan, false, false}),
    [](const testing::TestParamInfo<BadStateCase>& info) { return info.param.name; });

}  // namespace
