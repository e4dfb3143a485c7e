/*
 * Assigns each attribute listed in QUILL_EMULATOR_ATTRIBUTES from its getter into EmulatorState.
 */
#include "middleware/emulatorstatecopy.h"

#include "state/emulatorstate.h"

void storeInEmulatorState(const Brevik::QuillEmulator::ImmutablePublicationState& state) {
#define LUMORRA_STORE(type, name) EmulatorState.name = state.get_##name();
  QUILL_EMULATOR_ATTRIBUTES(LUMORRA_STORE)
#undef LUMORRA_STORE
}
