#include "middleware/middlewarethread.h"

// Placeholder until the middleware thread is built.
platform::RelaxedAtomic<bool> middlewareStopRequested{false};
unsigned long middlewareThreadMain(void*) { return 0; }
void spawnMiddlewareThread() {}
void resignMiddlewareThreads() {}
bool waitForMiddlewareThreads(std::chrono::milliseconds) { return true; }
