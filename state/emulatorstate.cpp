#include "scene/emulatorstate.h"

EmulatorStateRecord EmulatorState;
