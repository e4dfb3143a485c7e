#ifndef LUMORRA_QUILLEMULATORATTRIBUTES_H
#define LUMORRA_QUILLEMULATORATTRIBUTES_H
// The twelve attributes of an emulator object's publication state, in the order of
// its getters: the one list from which the wire type (lumorradds.idl), the values
// struct and the getters (quillemulator.h), the copy into EmulatorState, the
// emulator's CSV columns and its interpolation are all made. A new attribute goes
// here and nowhere else.
//
// X(type, name) for each attribute; the getter is get_<name>. The types are written
// as both IDL and C++ read them (short is 16 bits in both), because the IDL compiler
// reads this file too: keep it to plain macros and comments.

#define QUILL_EMULATOR_ATTRIBUTES(X) \
  X(double, attribute1)              \
  X(double, attribute2)              \
  X(short, attribute3)               \
  X(double, posX)                    \
  X(double, posY)                    \
  X(double, posZ)                    \
  X(double, attribute7)              \
  X(double, attribute8)              \
  X(double, attribute9)              \
  X(double, yaw)                     \
  X(double, roll)                    \
  X(double, pitch)

#endif
