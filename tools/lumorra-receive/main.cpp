// lumorra-receive: watches Lumorra's frame stream. See printReceiveUsage for the options.

#include <csignal>
#include <iostream>
#include <string>

#include "lumorra-receive/framereceiver.h"
#include "lumorra-receive/receiveoptions.h"

namespace {

volatile std::sig_atomic_t interrupted = 0;

void requestStop(int) { interrupted = 1; }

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

  receive::FrameReceiver receiver(options);
  std::string error;
  if (!receiver.open(error)) {
    std::cerr << "lumorra-receive: " << error << '\n';
    return 1;
  }
  std::cout << "listening on " << options.address << ":" << receiver.localPort() << std::endl;
  return receive::runReceiver(receiver, options, std::cout, std::cerr, interrupted);
}
