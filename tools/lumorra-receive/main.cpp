// lumorra-receive: watches Lumorra's frame stream. See printReceiveUsage for the options.

#include <QApplication>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

#include "lumorra-receive/framereceiver.h"
#include "lumorra-receive/liveview.h"
#include "lumorra-receive/receiveoptions.h"
#include "lumorra-receive/viewerfeed.h"

namespace {

// Lock-free, so the signal handler may set it; the receiving thread reads it.
std::atomic<bool> stopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

void requestStop(int) { stopRequested = true; }

}  // namespace

int main(int argc, char** argv) {
  receive::ReceiveOptions options;
  switch (receive::parseReceiveOptions(argc, argv, options, std::cerr)) {
    case receive::ParseOutcome::Help:
      receive::printReceiveUsage(std::cout);
      return 0;
    case receive::ParseOutcome::Error:
      return 2;
    case receive::ParseOutcome::Run:
      break;
  }

  // Without SA_RESTART, so that Ctrl-C also ends a wait for the next datagram at once.
  struct sigaction action {};
  action.sa_handler = requestStop;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);

  // The window's toolkit comes up only when a window is asked for, so that receiving
  // and recording work without any display.
  std::unique_ptr<QApplication> application;
  if (options.show) {
    // Without a display the toolkit would abort the process.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr && std::getenv("DISPLAY") == nullptr &&
        std::getenv("WAYLAND_DISPLAY") == nullptr) {
      std::cerr << "lumorra-receive: --show needs a display, and DISPLAY is not set\n";
      return 1;
    }
    application = std::make_unique<QApplication>(argc, argv);
  }

  receive::ViewerFeed feed;  // outlives the receiver, which hands it frames
  receive::FrameReceiver receiver(options);
  if (options.show) receiver.addSink(feed);
  std::string error;
  if (!receiver.open(error)) {
    std::cerr << "lumorra-receive: " << error << '\n';
    return 1;
  }
  std::cout << "listening on " << options.address << ":" << receiver.localPort() << std::endl;
  if (options.show) return receive::runWithLiveView(receiver, feed, options, std::cout, std::cerr, stopRequested);
  return receive::runReceiver(receiver, options, std::cout, std::cerr, stopRequested);
}
