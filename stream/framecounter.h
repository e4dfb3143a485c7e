#pragma once
// Frames rendered so far: the scene loop counts each pass just before the frame is
// drawn (the first frame is 1), and the capture callback streams the frames whose count
// is a multiple of 5. Never reset.

#include <cstdint>

#include "platform/concurrency/relaxedatomic.h"

extern platform::RelaxedAtomic<std::int32_t> frameCounter;
