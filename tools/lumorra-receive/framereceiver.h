#pragma once
// The receiving end of the frame stream: one UDP socket, joined to the group when the
// address is a multicast group, the counting of good and malformed datagrams, and the
// sinks that good frames go to.

#include <atomic>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "lumorra-receive/framefiles.h"
#include "lumorra-receive/framesink.h"
#include "lumorra-receive/receiveoptions.h"
#include "lumorra-receive/streamrecorder.h"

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

  // Also hands every good frame, and word of every malformed datagram, to sink (after
  // the files and the recording that the options ask for). The sink is not owned and
  // must stay until finish; add it before receiving starts.
  void addSink(FrameSink& sink);

  // Makes the output directory, opens and binds the socket, joins the group and creates
  // the recording. False, with error, on failure.
  bool open(std::string& error);
  // The bound port (useful when the options asked for port 0).
  unsigned short localPort() const;

  enum class Outcome { Frame, Malformed, Nothing, WriteFailed, SocketFailed };
  // Waits at most timeoutMs for one datagram and handles it; problems go to log.
  Outcome receiveOne(int timeoutMs, std::ostream& log);

  // Lets every sink complete its output (the recording writes its index); problems go
  // to log. False when one failed. Only the first call does anything.
  bool finish(std::ostream& log);

  const ReceiveStatistics& statistics() const { return statistics_; }
  // The recording the options ask for, once open; otherwise null.
  const StreamRecorder* recorder() const { return recorder_.get(); }

 private:
  Outcome handleDatagram(const unsigned char* data, std::size_t size, ArrivalClock::time_point arrival,
                         const std::string& sender, std::ostream& log);

  ReceiveOptions options_;
  int socket_ = -1;
  std::vector<unsigned char> buffer_;
  ReceiveStatistics statistics_;
  std::unique_ptr<FrameFileWriter> files_;
  std::unique_ptr<StreamRecorder> recorder_;
  std::vector<FrameSink*> sinks_;  // files, recording, then the added ones
  bool finished_ = false;
};

// Receives until the frame or time limit of the options is reached or stopRequested
// becomes true, writing a status line per second and a summary to out and problems to
// log; then finishes the receiver's sinks. Returns the exit status.
int runReceiver(FrameReceiver& receiver, const ReceiveOptions& options, std::ostream& out, std::ostream& log,
                const std::atomic<bool>& stopRequested);

}  // namespace receive
