/*
 * Passes frames from the receiving thread to the window thread. Both the newest decoded picture
 * and a StreamStatus are guarded by one mutex, because the two threads call into the feed at the
 * same time.
 */
#include "lumorra-receive/viewerfeed.h"

#include <utility>

namespace receive {

ViewerFeed::ViewerFeed(ArrivalClock::time_point start) : status_(start) {}

bool ViewerFeed::takeFrame(const ReceivedFrame& frame, std::string& /*error*/) {
  std::lock_guard<std::mutex> lock(mutex_);
  status_.addFrame(frame.bytes.size(), frame.arrival);
  // This copies the picture, since ReceivedFrame only refers to it. It replaces any frame the
  // window has not taken yet.
  newest_ = frame.picture;
  return true;
}

void ViewerFeed::noteMalformed(std::size_t size, ArrivalClock::time_point /*arrival*/) {
  std::lock_guard<std::mutex> lock(mutex_);
  status_.addMalformed(size);
}

std::optional<DecodedFrame> ViewerFeed::takeNewest() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Leaves the slot empty, so the window never gets the same frame twice and gets nullopt until
  // the next one arrives.
  return std::exchange(newest_, std::nullopt);
}

std::string ViewerFeed::statusText(ArrivalClock::time_point now) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return status_.text(now);
}

}  // namespace receive
