/*
 * Keeps running counts of frames, malformed datagrams and all bytes, plus a deque of recent frame
 * arrivals. text turns them into one of three status lines, depending on the age of the newest
 * frame.
 */
#include "lumorra-receive/streamstatus.h"

#include <algorithm>

#include "lumorra-receive/decimaltext.h"

namespace receive {

StreamStatus::StreamStatus(ArrivalClock::time_point start) : start_(start) {}

void StreamStatus::addFrame(std::size_t bytes, ArrivalClock::time_point arrival) {
  ++frames_;
  bytes_ += bytes;
  // Arrivals come in order, so the oldest ones sit at the front. Anything at least kRateWindow
  // older than this arrival is dropped.
  recent_.push_back(arrival);
  while (!recent_.empty() && recent_.front() <= arrival - kRateWindow) recent_.pop_front();
}

void StreamStatus::addMalformed(std::size_t bytes) {
  ++malformed_;
  bytes_ += bytes;
}

std::string StreamStatus::text(ArrivalClock::time_point now) const {
  const std::string counts = "bytes " + std::to_string(bytes_) + "  malformed " + std::to_string(malformed_);
  // With no frame yet, the age is counted from start_. A silent stream therefore shows "no frame
  // for 3 s  frames 0" after three seconds.
  const ArrivalClock::time_point newest = recent_.empty() ? start_ : recent_.back();
  // Clamped to zero for a now that lies before the newest arrival.
  const auto age = std::max(now - newest, ArrivalClock::duration::zero());
  // The stall line is checked first, so after kStallAfter it replaces even the "waiting for
  // frames" line.
  if (age >= kStallAfter) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(age).count();
    return "no frame for " + std::to_string(seconds) + " s  frames " + std::to_string(frames_) + "  " + counts;
  }
  if (frames_ == 0) return "waiting for frames  " + counts;
  // The deque is trimmed only when a frame arrives, so it is counted again against now. For
  // example, 10 arrivals in the last 2 s give 5.0 fps.
  const auto inWindow = std::count_if(recent_.begin(), recent_.end(), [&](auto t) { return t > now - kRateWindow; });
  const double rate = static_cast<double>(inWindow) / std::chrono::duration<double>(kRateWindow).count();
  return "frames " + std::to_string(frames_) + "  fps " + decimalText(rate, 1) + "  newest " +
         decimalText(std::chrono::duration<double>(age).count(), 1) + " s ago  " + counts;
}

}  // namespace receive
