#pragma once
// The middleware thread: joins the execution named in config.txt and copies the state
// of every discovered emulator object into EmulatorState until asked to stop.

#include <chrono>

#include "platform/concurrency/relaxedatomic.h"

// Set by EXIT, never cleared; the polling loop tests it once per cycle.
extern platform::RelaxedAtomic<bool> middlewareStopRequested;

// The thread body; the argument is not used. Always returns 0.
unsigned long middlewareThreadMain(void* unused);

// Starts one more middleware thread the way "Join TENA" does.
void spawnMiddlewareThread();

// Ends every middleware thread running now ("Resign TENA"); threads started later
// join again.
void resignMiddlewareThreads();

// True from a spawn until that thread has ended ("Join TENA" stays disabled meanwhile).
bool middlewareThreadRunning();

// Waits until no middleware thread runs, at most the given time. True when none runs.
bool waitForMiddlewareThreads(std::chrono::milliseconds timeout);
