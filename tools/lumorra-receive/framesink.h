#pragma once
// Where received frames go: numbered files, a recording, a live window. The receiver
// checks and decodes every datagram once and hands each good frame to all its sinks.

#include <chrono>
#include <cstddef>
#include <span>
#include <string>

#include "lumorra-receive/framecheck.h"

namespace receive {

using ArrivalClock = std::chrono::steady_clock;

// A good frame: the datagram as it arrived (one complete JPEG file) and its picture.
struct ReceivedFrame {
  std::span<const unsigned char> bytes;
  const DecodedFrame& picture;  // rows top first, in the stream's channel order (red and blue exchanged)
  ArrivalClock::time_point arrival;
  unsigned long number = 0;  // 1 for the first good frame
};

class FrameSink {
 public:
  virtual ~FrameSink() = default;
  // False, with error, when the sink cannot take the frame; the receiver then stops.
  virtual bool takeFrame(const ReceivedFrame& frame, std::string& error) = 0;
  // A datagram that was not one good frame: counted by whoever shows counts, never kept.
  virtual void noteMalformed(std::size_t /*size*/, ArrivalClock::time_point /*arrival*/) {}
  // Receiving has ended: complete what was written (a recording writes its index).
  // Called once; false, with error, when that failed.
  virtual bool finish(std::string& /*error*/) { return true; }
};

}  // namespace receive
