/*
 * Flushes C++ and C output, then ends the process without running destructors.
 */
#include "platform/process/exit.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace platform {

void exitProcess(int status) {
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  std::_Exit(status);
}

}  // namespace platform
