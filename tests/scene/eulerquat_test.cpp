#include <cmath>
#include <numbers>

#include <gtest/gtest.h>
#include <osg/Quat>

#include "scene/terrainfollowing.h"

namespace {

constexpr double pi = std::numbers::pi;

struct Angles {
  double a1, a2, a3;
};
struct Components {
  double w, x, y, z;
};

Components toQuat(Angles a) {
  Components q{};
  eulerToQuat(a.a1, a.a2, a.a3, q.w, q.x, q.y, q.z);
  return q;
}

Angles toAngles(Components q) {
  Angles a{};
  quatToEuler(q.w, q.x, q.y, q.z, a.a1, a.a2, a.a3);
  return a;
}

struct KnownTurn {
  const char* name;
  Angles angles;
  Components quat;
};

class KnownTurns : public testing::TestWithParam<KnownTurn> {};

TEST_P(KnownTurns, EulerToQuatAndBack) {
  const KnownTurn& turn = GetParam();
  const Components q = toQuat(turn.angles);
  EXPECT_NEAR(q.w, turn.quat.w, 1e-15);
  EXPECT_NEAR(q.x, turn.quat.x, 1e-15);
  EXPECT_NEAR(q.y, turn.quat.y, 1e-15);
  EXPECT_NEAR(q.z, turn.quat.z, 1e-15);

  const Angles a = toAngles(turn.quat);
  EXPECT_NEAR(a.a1, turn.angles.a1, 1e-12);
  EXPECT_NEAR(a.a2, turn.angles.a2, 1e-12);
  EXPECT_NEAR(a.a3, turn.angles.a3, 1e-12);
}

const double c30 = std::cos(pi / 6), s30 = std::sin(pi / 6);  // half of 60 degrees
const double c45 = std::cos(pi / 8), s45 = std::sin(pi / 8);  // half of 45 degrees

INSTANTIATE_TEST_SUITE_P(
    Table, KnownTurns,
    testing::Values(KnownTurn{"identity", {0, 0, 0}, {1, 0, 0, 0}},
                    // a1 turns about Z, a2 about Y, a3 about X.
                    KnownTurn{"yaw60", {pi / 3, 0, 0}, {c30, 0, 0, s30}},
                    KnownTurn{"yawMinus45", {-pi / 4, 0, 0}, {c45, 0, 0, -s45}},
                    KnownTurn{"roll60", {0, pi / 3, 0}, {c30, 0, s30, 0}},
                    KnownTurn{"rollMinus45", {0, -pi / 4, 0}, {c45, 0, -s45, 0}},
                    KnownTurn{"pitch60", {0, 0, pi / 3}, {c30, s30, 0, 0}},
                    KnownTurn{"pitchMinus45", {0, 0, -pi / 4}, {c45, -s45, 0, 0}}),
    [](const testing::TestParamInfo<KnownTurn>& info) { return info.param.name; });

// Composition order: q = qZ(a1) * qY(a2) * qX(a3), so a vector is turned about X
// first, then about Y, then about Z.
TEST(EulerToQuat, TurnsAboutXThenYThenZ) {
  const Components q = toQuat({pi / 2, pi / 2, pi / 2});
  const osg::Quat turn(q.x, q.y, q.z, q.w);
  // X turn keeps +X; Y turn: +X -> -Z; Z turn keeps -Z. The other order would give +Z.
  const osg::Vec3d image = turn * osg::Vec3d(1, 0, 0);
  EXPECT_NEAR(image.x(), 0.0, 1e-12);
  EXPECT_NEAR(image.y(), 0.0, 1e-12);
  EXPECT_NEAR(image.z(), -1.0, 1e-12);
}

class RoundTrips : public testing::TestWithParam<Angles> {};

TEST_P(RoundTrips, QuatToEulerInvertsEulerToQuat) {
  const Angles in = GetParam();
  const Angles out = toAngles(toQuat(in));
  EXPECT_NEAR(out.a1, in.a1, 1e-9);
  EXPECT_NEAR(out.a2, in.a2, 1e-9);
  EXPECT_NEAR(out.a3, in.a3, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(MiddleAngleInsideHalfTurn, RoundTrips,
                         testing::Values(Angles{0.3, -0.2, 0.1}, Angles{-2.5, 1.2, 3.0}, Angles{3.1, -1.5, -3.1},
                                         Angles{1.0, 1.5707, -0.7}, Angles{-0.01, -1.5707, 2.0},
                                         Angles{0.0, 0.0, -pi / 2}));

// A surface normal lying in the horizontal plane puts the middle angle at a quarter
// turn, where rounding can push the sine just past 1.
TEST(QuatToEuler, SineRoundedPastOneGivesQuarterTurnNotNaN) {
  const double h = 0.7071067811865476;  // 2 * h * h rounds to 1.0000000000000002
  ASSERT_GT(2.0 * h * h, 1.0);
  Angles a = toAngles({h, 0, h, 0});
  EXPECT_DOUBLE_EQ(a.a2, pi / 2);
  EXPECT_TRUE(std::isfinite(a.a1) && std::isfinite(a.a3));
  a = toAngles({h, 0, -h, 0});
  EXPECT_DOUBLE_EQ(a.a2, -pi / 2);
}

TEST(QuatToEuler, HorizontalNormalsGiveFiniteAnglesThatTurnUpOntoTheNormal) {
  for (const osg::Vec3d normal : {osg::Vec3d(1, 0, 0), osg::Vec3d(-1, 0, 0), osg::Vec3d(0, 1, 0),
                                  osg::Vec3d(0, -1, 0), osg::Vec3d(0.6, 0.8, 0)}) {
    SCOPED_TRACE(testing::Message() << normal.x() << " " << normal.y());
    osg::Quat tilt;
    tilt.makeRotate(osg::Vec3d(0, 0, 1), normal);
    const Angles a = toAngles({tilt.w(), tilt.x(), tilt.y(), tilt.z()});
    ASSERT_TRUE(std::isfinite(a.a1) && std::isfinite(a.a2) && std::isfinite(a.a3));
    const Components q = toQuat(a);
    const osg::Vec3d up = osg::Quat(q.x, q.y, q.z, q.w) * osg::Vec3d(0, 0, 1);
    EXPECT_NEAR((up - normal).length(), 0.0, 1e-7);
  }
}

}  // namespace
