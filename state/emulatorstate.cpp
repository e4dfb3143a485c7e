/*
 * Defines the one shared emulator state record; every field starts at zero.
 */
#include "state/emulatorstate.h"

EmulatorStateRecord EmulatorState;
