#pragma once
// The scene generation thread: reads the scene configuration, builds the scene graph
// and the view, opens the render window and renders until asked to stop.

#include <chrono>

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

// True from a successful start until the scene thread has returned.
bool sceneGenerationRunning();

// True once a scene thread that had built its view has returned (its window was
// closed, or it was stopped): the view is built once per process, so no later start
// succeeds.
bool sceneGenerationEnded();

// Waits up to `timeout` for the scene thread to return and joins it. True when no
// scene thread runs any more; false on timeout, or when called on the scene thread.
bool waitForSceneGeneration(std::chrono::milliseconds timeout);

// Sets sceneStopRequested, then waits as waitForSceneGeneration does. The loop sees
// the flag within one frame; a thread still loading models or held by a message box
// may take longer. (The end of the process stops it through platform::endWorkerThreads.)
bool stopSceneGeneration(std::chrono::milliseconds timeout);
