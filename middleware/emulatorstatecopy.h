#pragma once
// The middleware thread's write of one emulator object's publication state into
// EmulatorState.

#include "platform/tena/quillemulator.h"

// Calls the state's twelve getters in attribute order and stores each result into the
// matching EmulatorState field on its own (attribute3 sign-extended).
void storeInEmulatorState(const Brevik::QuillEmulator::ImmutablePublicationState& state);
