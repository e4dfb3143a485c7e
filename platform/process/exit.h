#pragma once
// Ending the whole process from any thread.

namespace platform {

// Flushes standard output and standard error and ends the process at once with the
// given status. Static objects are not destroyed: other threads may still be using
// them (the render loop, the middleware thread), and the caller may be one of them.
[[noreturn]] void exitProcess(int status);

}  // namespace platform
