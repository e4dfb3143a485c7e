#pragma once
// Moments on the road from an emulator's state to the streamed frame that shows it, for
// whoever wants to know how old a streamed picture is (the motion-to-photon benchmark,
// tests of which pass a streamed frame shows). Nothing observes them in the program; an
// unobserved moment costs one relaxed load.

#include <cstdint>

namespace platform::trace {

enum class Moment {
  // The middleware thread has stored one emulator object's state in EmulatorState.
  // Frame number 0.
  StateStored,
  // The scene loop has placed the vehicle from EmulatorState and counted the pass; the
  // viewer is about to draw it. On the scene thread, between frames.
  PassCounted,
  // The view's camera has drawn the frame (its post-draw callback runs). On the thread
  // that draws.
  FrameDrawn,
  // The streamed frame's datagram has been handed to the socket, or its send has
  // failed. On the thread that draws.
  FrameSent,
  // The middleware thread has ended one polling cycle, whatever it copied. Frame
  // number 0. For counting how often the thread cycles.
  PollCycleEnded,
};

// Called on the thread where the moment happens, with the number of the frame it
// belongs to (the scene loop's count).
using Observer = void (*)(Moment moment, std::int32_t frameNumber);

// One observer at a time; nullptr removes it. An observer must stay callable until it
// has been replaced and the threads that may be calling it have moved on.
void setObserver(Observer observer);

void note(Moment moment, std::int32_t frameNumber);

}  // namespace platform::trace
