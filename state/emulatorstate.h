#pragma once
// The latest state of the emulated vehicle, mirrored field by field from the first
// twelve attributes of the emulator's publication state. Written by the middleware
// thread, read by terrain following and by the dialog's refresh timer. Every field
// is read and written on its own; there is no consistency between fields.

#include <cstdint>
#include <type_traits>

#include "platform/concurrency/relaxedatomic.h"
#include "platform/tena/quillemulatorattributes.h"

namespace emulatorstate {
// An integer attribute is kept as a 32-bit value, sign-extended (attribute3 arrives as
// a 16-bit one); the others as they are.
template <typename T>
using Field = platform::RelaxedAtomic<std::conditional_t<std::is_integral_v<T>, std::int32_t, T>>;
}  // namespace emulatorstate

// attribute1, attribute2, attribute3, posX, posY, posZ, attribute7, attribute8,
// attribute9, yaw, roll, pitch; positions in the terrain model's units, angles in
// radians. All zero until the first emulator object is discovered.
struct EmulatorStateRecord {
#define LUMORRA_STATE_FIELD(type, name) emulatorstate::Field<type> name{0};
  QUILL_EMULATOR_ATTRIBUTES(LUMORRA_STATE_FIELD)
#undef LUMORRA_STATE_FIELD
};

extern EmulatorStateRecord EmulatorState;
