#pragma once
// What the live window's status line says about the stream: frames, frames per second,
// the age of the newest frame, bytes and malformed datagrams, and, once frames have
// stopped for a while, that they have.

#include <chrono>
#include <cstddef>
#include <deque>
#include <string>

#include "lumorra-receive/framesink.h"

namespace receive {

class StreamStatus {
 public:
  // Frames that stop for this long are reported as stopped.
  static constexpr std::chrono::seconds kStallAfter{3};
  // Frames per second are counted over this much of the recent past.
  static constexpr std::chrono::seconds kRateWindow{2};

  // start: when receiving began; a stream that never delivered is stopped from then.
  explicit StreamStatus(ArrivalClock::time_point start);

  void addFrame(std::size_t bytes, ArrivalClock::time_point arrival);
  void addMalformed(std::size_t bytes);

  // "frames 12  fps 5.0  newest 0.2 s ago  bytes 345678  malformed 0", or
  // "no frame for 4 s  frames 12  bytes 345678  malformed 0" once frames have stopped,
  // or "waiting for frames  bytes 0  malformed 0" before the first one.
  std::string text(ArrivalClock::time_point now) const;

  unsigned long frames() const { return frames_; }

 private:
  ArrivalClock::time_point start_;
  unsigned long frames_ = 0;
  unsigned long malformed_ = 0;
  unsigned long long bytes_ = 0;
  std::deque<ArrivalClock::time_point> recent_;  // arrivals within kRateWindow of the newest
};

}  // namespace receive
