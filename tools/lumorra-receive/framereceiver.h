#pragma once
// The receiving end of the frame stream: one UDP socket, joined to the group when the
// address is a multicast group, and the counting of good and malformed datagrams.

#include <chrono>
#include <csignal>
#include <ostream>
#include <string>
#include <vector>

#include "lumorra-receive/receiveoptions.h"

namespace receive {

struct ReceiveStatistics {
  unsigned long frames = 0;      // datagrams that were one complete, decodable JPEG
  unsigned long malformed = 0;   // all others
  unsigned long long bytes = 0;  // payload bytes of all datagrams
};

class FrameReceiver {
 public:
  explicit FrameReceiver(ReceiveOptions options);
  ~FrameReceiver();
  FrameReceiver(const FrameReceiver&) = delete;
  FrameReceiver& operator=(const FrameReceiver&) = delete;

  // Opens and binds the socket and joins the group. False, with error, on failure.
  bool open(std::string& error);
  // The bound port (useful when the options asked for port 0).
  unsigned short localPort() const;

  enum class Outcome { Frame, Malformed, Nothing, WriteFailed, SocketFailed };
  // Waits at most timeoutMs for one datagram and handles it; problems go to log.
  Outcome receiveOne(int timeoutMs, std::ostream& log);

  const ReceiveStatistics& statistics() const { return statistics_; }

 private:
  Outcome handleDatagram(const unsigned char* data, std::size_t size, const std::string& sender, std::ostream& log);

  ReceiveOptions options_;
  int socket_ = -1;
  std::vector<unsigned char> buffer_;
  ReceiveStatistics statistics_;
};

// Receives until the frame or time limit of the options is reached or interrupted
// becomes non-zero, writing a status line per second and a summary to out and
// problems to log. Returns the exit status.
int runReceiver(FrameReceiver& receiver, const ReceiveOptions& options, std::ostream& out, std::ostream& log,
                const volatile std::sig_atomic_t& interrupted);

}  // namespace receive
