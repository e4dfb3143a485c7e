/*
 * Defines the shared frame count, zero until the scene loop's first pass.
 */
#include "stream/framecounter.h"

platform::RelaxedAtomic<std::int32_t> frameCounter{0};
