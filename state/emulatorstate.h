#pragma once
// The latest state of the emulated vehicle, mirrored field by field from the first
// twelve attributes of the emulator's publication state. Written by the middleware
// thread, read by terrain following and by the dialog's refresh timer. Every field
// is read and written on its own; there is no consistency between fields.

#include <cstdint>

#include "platform/concurrency/relaxedatomic.h"

struct EmulatorStateRecord {
  platform::RelaxedAtomic<double> attribute1{0.0};
  platform::RelaxedAtomic<double> attribute2{0.0};
  platform::RelaxedAtomic<std::int32_t> attribute3{0};  // the getter's 16-bit value, sign-extended
  platform::RelaxedAtomic<double> posX{0.0};
  platform::RelaxedAtomic<double> posY{0.0};
  platform::RelaxedAtomic<double> posZ{0.0};
  platform::RelaxedAtomic<double> attribute7{0.0};
  platform::RelaxedAtomic<double> attribute8{0.0};
  platform::RelaxedAtomic<double> attribute9{0.0};
  platform::RelaxedAtomic<double> yaw{0.0};    // radians
  platform::RelaxedAtomic<double> roll{0.0};   // radians
  platform::RelaxedAtomic<double> pitch{0.0};  // radians
};

extern EmulatorStateRecord EmulatorState;
