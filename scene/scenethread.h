#pragma once
// The scene generation thread: reads the scene configuration, builds the scene graph
// and the view, opens the render window and renders until asked to stop.

#include "platform/concurrency/relaxedatomic.h"

// Set by EXIT, never cleared; the frame loop tests it once per pass.
extern platform::RelaxedAtomic<bool> sceneStopRequested;

double degreesToRadians(double x);

// The thread body.
void sceneThreadMain();

// Starts scene generation the way the dialog does (ACE::init, then one thread through
// ACE_Thread_Manager). Returns false, starting nothing, while a scene thread runs or
// once a scene thread has built its view.
bool startSceneGeneration();
