#include "scene/scenethread.h"

// Placeholder until the scene thread is built.
platform::RelaxedAtomic<bool> sceneStopRequested{false};
double degreesToRadians(double x) { return x * 3.141592653589793 / 180.0; }
void sceneThreadMain() {}
bool startSceneGeneration() { return false; }
