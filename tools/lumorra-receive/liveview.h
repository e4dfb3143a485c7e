#pragma once
// Receiving with the live window: the window's toolkit owns this thread, so the
// receiver runs in a thread of its own.

#include <atomic>
#include <ostream>

#include "lumorra-receive/framereceiver.h"
#include "lumorra-receive/receiveoptions.h"
#include "lumorra-receive/viewerfeed.h"

namespace receive {

// Needs a QApplication and an open receiver with feed among its sinks. Shows the
// window and receives (with the status lines and the summary of runReceiver) until the
// options' limits are reached, stopRequested becomes true or the window is closed; the
// window then closes. Returns the exit status.
int runWithLiveView(FrameReceiver& receiver, ViewerFeed& feed, const ReceiveOptions& options, std::ostream& out,
                    std::ostream& log, std::atomic<bool>& stopRequested);

}  // namespace receive
