#include "scene/eyepoint.h"

// Placeholder until the vehicle-mounted camera is built.
void updateEyepoint() {}
