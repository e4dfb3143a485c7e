// The middleware thread's copy of a publication state into EmulatorState, in process:
// each getter's value lands in its own field, and the 16-bit counter arrives
// sign-extended.

#include "middleware/emulatorstatecopy.h"

#include <gtest/gtest.h>

#include "state/emulatorstate.h"

namespace {

using Brevik::QuillEmulator::makePublicationState;
using Brevik::QuillEmulator::PublicationStateValues;

// Twelve values that differ from each other, so that a value in the wrong field shows.
PublicationStateValues distinctValues(double base) {
  PublicationStateValues v;
  v.attribute1 = base + 0.5;
  v.attribute2 = base + 1.5;
  v.attribute3 = -1;
  v.posX = base + 3.5;
  v.posY = base + 4.5;
  v.posZ = base + 5.5;
  v.attribute7 = base + 6.5;
  v.attribute8 = base + 7.5;
  v.attribute9 = base + 8.5;
  v.yaw = base + 9.5;
  v.roll = base + 10.5;
  v.pitch = base + 11.5;
  return v;
}

void expectStateHolds(const PublicationStateValues& v) {
  EXPECT_EQ(EmulatorState.attribute1, v.attribute1);
  EXPECT_EQ(EmulatorState.attribute2, v.attribute2);
  EXPECT_EQ(EmulatorState.attribute3, static_cast<std::int32_t>(v.attribute3));
  EXPECT_EQ(EmulatorState.posX, v.posX);
  EXPECT_EQ(EmulatorState.posY, v.posY);
  EXPECT_EQ(EmulatorState.posZ, v.posZ);
  EXPECT_EQ(EmulatorState.attribute7, v.attribute7);
  EXPECT_EQ(EmulatorState.attribute8, v.attribute8);
  EXPECT_EQ(EmulatorState.attribute9, v.attribute9);
  EXPECT_EQ(EmulatorState.yaw, v.yaw);
  EXPECT_EQ(EmulatorState.roll, v.roll);
  EXPECT_EQ(EmulatorState.pitch, v.pitch);
}

TEST(StoreInEmulatorState, EachGetterLandsInItsOwnFieldWithTheCounterSignExtended) {
  const PublicationStateValues v = distinctValues(100.0);
  storeInEmulatorState(*makePublicationState(v));
  expectStateHolds(v);
  EXPECT_EQ(EmulatorState.attribute3.load(), -1) << "sign-extended, not 65535";
}

TEST(StoreInEmulatorState, TheCounterKeepsItsWholeSixteenBitRange) {
  for (const std::int16_t counter : {std::int16_t{-32768}, std::int16_t{0}, std::int16_t{32767}}) {
    PublicationStateValues v;
    v.attribute3 = counter;
    storeInEmulatorState(*makePublicationState(v));
    EXPECT_EQ(EmulatorState.attribute3.load(), counter);
  }
}

TEST(StoreInEmulatorState, TheLaterObjectOverwritesEveryField) {
  // As in a cycle with two discovered objects: the second one's state is what stays.
  storeInEmulatorState(*makePublicationState(distinctValues(100.0)));
  PublicationStateValues second = distinctValues(200.0);
  second.attribute3 = 7;
  storeInEmulatorState(*makePublicationState(second));
  expectStateHolds(second);
}

}  // namespace
