#pragma once
// Hands frames from the receiving thread to the live window's thread, which looks for a
// new one many times a second. The window shows the newest frame; one it had no time
// for is skipped, never queued up behind.

#include <mutex>
#include <optional>
#include <string>

#include "lumorra-receive/framesink.h"
#include "lumorra-receive/streamstatus.h"

namespace receive {

class ViewerFeed : public FrameSink {
 public:
  explicit ViewerFeed(ArrivalClock::time_point start = ArrivalClock::now());

  bool takeFrame(const ReceivedFrame& frame, std::string& error) override;
  void noteMalformed(std::size_t size, ArrivalClock::time_point arrival) override;

  // The newest frame not taken yet, in the stream's channel order.
  std::optional<DecodedFrame> takeNewest();
  std::string statusText(ArrivalClock::time_point now) const;

 private:
  mutable std::mutex mutex_;
  std::optional<DecodedFrame> newest_;
  StreamStatus status_;
};

}  // namespace receive
