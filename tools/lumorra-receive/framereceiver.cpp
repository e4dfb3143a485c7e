/*
 * Receives the frame stream on one UDP socket and hands each datagram through decodeFrame to a
 * list of sinks. open must come first: it makes the output directory, binds the socket (joining
 * the group when the address is multicast) and creates the recording, then puts the file writer
 * and recorder ahead of any sinks added earlier. receiveOne waits for and handles one datagram at
 * a time, counting bytes, good frames and malformed datagrams in statistics_, which runReceiver
 * reads for its status lines. runReceiver drives receiveOne until a limit, a stop request or a
 * failure, then calls finish so every sink can complete its output.
 */
#include "lumorra-receive/framereceiver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "lumorra-receive/decimaltext.h"
#include "lumorra-receive/framecheck.h"

namespace receive {
namespace {

// One byte more than the largest UDP payload over IPv4, so that MSG_TRUNC can tell a
// datagram that did not fit (which cannot happen over IPv4, but costs nothing).
constexpr std::size_t kBufferBytes = 65536;

std::string describeSender(const sockaddr_in& from) {
  char text[INET_ADDRSTRLEN] = "?";
  inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
  return std::string(text) + ":" + std::to_string(ntohs(from.sin_port));
}

std::string systemError(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

}  // namespace

// The buffer is allocated once and reused for every datagram.
FrameReceiver::FrameReceiver(ReceiveOptions options) : options_(std::move(options)), buffer_(kBufferBytes) {}

// The socket is open only after open got that far, hence the check.
FrameReceiver::~FrameReceiver() {
  if (socket_ >= 0) ::close(socket_);
}

void FrameReceiver::addSink(FrameSink& sink) { sinks_.push_back(&sink); }

bool FrameReceiver::open(std::string& error) {
  // The file writer is created and its directory made before any network step.
  if (!options_.outputDirectory.empty()) {
    files_ = std::make_unique<FrameFileWriter>(options_.outputDirectory, options_.format, options_.exchangeRedAndBlue);
    if (!files_->prepare(error)) return false;
  }
  in_addr address{};
  // Only a dotted IPv4 address is accepted; host names are refused here.
  if (inet_pton(AF_INET, options_.address.c_str(), &address) != 1) {
    error = "'" + options_.address + "' is not a dotted IPv4 address";
    return false;
  }
  // SOCK_CLOEXEC keeps the socket from being inherited by programs this process starts.
  socket_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (socket_ < 0) {
    error = systemError("socket");
    return false;
  }
  // Several receivers on one machine may watch the same group. A unicast port is not
  // shared: a second listener would silently take datagrams from the first.
  const bool multicast = IN_MULTICAST(ntohl(address.s_addr));
  // Address reuse is set only for multicast; its result is not checked, and without it a second
  // receiver of the group would fail at bind.
  if (multicast) {
    const int yes = 1;
    setsockopt(socket_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  }

  // Bound to the group itself, the socket sees only that group's datagrams.
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(options_.port);
  local.sin_addr = address;
  // Bound to the given address itself, group or unicast, with options_.port (0 lets the system
  // choose, see localPort).
  if (::bind(socket_, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
    error = systemError(("bind to " + options_.address + ":" + std::to_string(options_.port)).c_str());
    return false;
  }
  if (multicast) {
    ip_mreq membership{};
    membership.imr_multiaddr = address;
    // INADDR_ANY lets the system choose the interface that joins; interfaceAddress, when given,
    // names one instead.
    membership.imr_interface.s_addr = htonl(INADDR_ANY);
    if (!options_.interfaceAddress.empty() &&
        inet_pton(AF_INET, options_.interfaceAddress.c_str(), &membership.imr_interface) != 1) {
      error = "'" + options_.interfaceAddress + "' is not a dotted IPv4 address";
      return false;
    }
    if (setsockopt(socket_, IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership, sizeof membership) != 0) {
      error = systemError(("join group " + options_.address).c_str());
      return false;
    }
  }
  // Last, so that a receiver that cannot listen leaves no empty recording behind.
  if (!options_.recordFile.empty()) {
    // On failure the recorder is dropped, so recorder() stays null.
    recorder_ = std::make_unique<StreamRecorder>(options_.recordFile);
    if (!recorder_->open(error)) {
      recorder_.reset();
      return false;
    }
  }
  // Both go to the front, recorder first and then files, giving files, recording, then sinks added
  // before open.
  if (recorder_) sinks_.insert(sinks_.begin(), recorder_.get());
  if (files_) sinks_.insert(sinks_.begin(), files_.get());
  return true;
}

unsigned short FrameReceiver::localPort() const {
  sockaddr_in local{};
  socklen_t length = sizeof local;
  // 0 when the socket is not open or its address cannot be read.
  if (socket_ < 0 || getsockname(socket_, reinterpret_cast<sockaddr*>(&local), &length) != 0) return 0;
  return ntohs(local.sin_port);
}

FrameReceiver::Outcome FrameReceiver::receiveOne(int timeoutMs, std::ostream& log) {
  pollfd waiting{socket_, POLLIN, 0};
  // A negative timeout would make poll wait forever; clamped to 0 it only checks.
  const int ready = ::poll(&waiting, 1, std::max(timeoutMs, 0));
  // A timeout or a poll interrupted by a signal gives Nothing, so the caller rechecks its stop
  // flag.
  if (ready == 0 || (ready < 0 && errno == EINTR)) return Outcome::Nothing;
  if (ready < 0) {
    log << "lumorra-receive: " << systemError("poll") << '\n';
    return Outcome::SocketFailed;
  }
  sockaddr_in from{};
  socklen_t fromLength = sizeof from;
  // MSG_TRUNC makes recvfrom return the datagram's real length even when it did not fit;
  // MSG_DONTWAIT keeps it from blocking if the datagram is already gone, which gives EAGAIN and
  // Nothing.
  const ssize_t size = ::recvfrom(socket_, buffer_.data(), buffer_.size(), MSG_TRUNC | MSG_DONTWAIT,
                                  reinterpret_cast<sockaddr*>(&from), &fromLength);
  if (size < 0) {
    if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) return Outcome::Nothing;
    log << "lumorra-receive: " << systemError("recvfrom") << '\n';
    return Outcome::SocketFailed;
  }
  const auto arrival = ArrivalClock::now();
  const auto length = static_cast<std::size_t>(size);
  statistics_.bytes += length;
  // A datagram longer than the buffer was cut off, so it counts as malformed without being
  // decoded.
  if (length > buffer_.size()) {
    ++statistics_.malformed;
    for (FrameSink* sink : sinks_) sink->noteMalformed(length, arrival);
    log << "lumorra-receive: malformed datagram of " << length << " bytes from " << describeSender(from)
        << ": larger than the receive buffer\n";
    return Outcome::Malformed;
  }
  // The sender's text is built only here and for malformed datagrams, for the log.
  return handleDatagram(buffer_.data(), length, arrival, describeSender(from), log);
}

FrameReceiver::Outcome FrameReceiver::handleDatagram(const unsigned char* data, std::size_t size,
                                                     ArrivalClock::time_point arrival, const std::string& sender,
                                                     std::ostream& log) {
  DecodedFrame picture;
  std::string problem;
  // Every datagram is decoded, even when only its bytes are written, so malformed ones are counted
  // and never reach a sink.
  if (!decodeFrame(data, size, picture, problem)) {
    ++statistics_.malformed;
    for (FrameSink* sink : sinks_) sink->noteMalformed(size, arrival);
    log << "lumorra-receive: malformed datagram of " << size << " bytes from " << sender << ": " << problem << '\n';
    return Outcome::Malformed;
  }
  ++statistics_.frames;
  // The frame's number is the count after incrementing, so the first good frame is 1 and malformed
  // datagrams leave no gaps in the numbering.
  const ReceivedFrame frame{{data, size}, picture, arrival, statistics_.frames};
  // Sinks get the frame in list order; the first one that fails stops the handing out, and later
  // sinks miss that frame.
  for (FrameSink* sink : sinks_) {
    std::string error;
    if (!sink->takeFrame(frame, error)) {
      log << "lumorra-receive: " << error << '\n';
      return Outcome::WriteFailed;
    }
  }
  return Outcome::Frame;
}

bool FrameReceiver::finish(std::ostream& log) {
  // finished_ is set before the sinks are called, so a second call does nothing and returns true
  // even if the first failed.
  if (finished_) return true;
  finished_ = true;
  bool ok = true;
  for (FrameSink* sink : sinks_) {
    std::string error;
    if (!sink->finish(error)) {
      log << "lumorra-receive: " << error << '\n';
      ok = false;
    }
  }
  return ok;
}

int runReceiver(FrameReceiver& receiver, const ReceiveOptions& options, std::ostream& out, std::ostream& log,
                const std::atomic<bool>& stopRequested) {
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  // A limit of 0 or below means no deadline, so only the frame limit, a stop request or a failure
  // end the loop.
  const auto deadline = options.maxSeconds > 0.0
                            ? start + std::chrono::duration_cast<Clock::duration>(
                                          std::chrono::duration<double>(options.maxSeconds))
                            : Clock::time_point::max();
  // The first status line is due one second after start.
  auto nextStatus = start + std::chrono::seconds(1);
  auto lastStatus = start;
  unsigned long framesAtLastStatus = 0;
  int status = 0;

  while (!stopRequested.load()) {
    const ReceiveStatistics& counts = receiver.statistics();
    // A frame limit of 0 means none; with 100 the loop leaves once frames reaches 100, checked
    // before waiting again.
    if (options.maxFrames != 0 && counts.frames >= options.maxFrames) break;
    auto now = Clock::now();
    if (now >= deadline) break;
    if (now >= nextStatus) {
      // The rate uses the time that really passed since the last line, so a late line still gives
      // the right fps: 31 frames in 1.03 s prints 30.1.
      const double interval = std::chrono::duration<double>(now - lastStatus).count();
      out << "frames " << counts.frames << "  bytes " << counts.bytes << "  fps "
          << decimalText(static_cast<double>(counts.frames - framesAtLastStatus) / interval, 1) << "  malformed "
          << counts.malformed << std::endl;
      framesAtLastStatus = counts.frames;
      lastStatus = now;
      // The next line is due one second after the previous due time, so lines do not drift; after
      // a stall of more than a second it is set to now instead of staying in the past.
      nextStatus = std::max(nextStatus + std::chrono::seconds(1), now);
    }
    const auto wakeUp = std::min(nextStatus, deadline);
    // The extra millisecond makes up for truncation, so the wait does not end just short of the
    // due time: 999.6 ms left becomes 1000.
    const auto waitMs = std::chrono::duration_cast<std::chrono::milliseconds>(wakeUp - now).count() + 1;
    // The wait is at most 1000 ms, which also keeps the count within int range.
    const auto outcome = receiver.receiveOne(static_cast<int>(std::min<long long>(waitMs, 1000)), log);
    // Malformed datagrams and empty waits keep the loop going; only a sink's write failure or a
    // socket failure ends it, with status 1.
    if (outcome == FrameReceiver::Outcome::WriteFailed || outcome == FrameReceiver::Outcome::SocketFailed) {
      status = 1;
      break;
    }
  }

  // finish runs after a failure too, so the sinks still complete their output; a failure in it
  // also gives status 1.
  if (!receiver.finish(log)) status = 1;
  const ReceiveStatistics& counts = receiver.statistics();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  out << "summary: " << counts.frames << " frames, " << counts.bytes << " bytes, " << counts.malformed
      << " malformed in " << decimalText(seconds, 1) << " s ("
      << decimalText(seconds > 0.0 ? static_cast<double>(counts.frames) / seconds : 0.0, 1)
      << " frames per second)" << std::endl;
  // Non-null only when the options asked for a recording and open created it.
  if (const StreamRecorder* recorder = receiver.recorder()) {
    if (recorder->framesRecorded() > 0) {
      out << "recording: " << recorder->framesRecorded() << " frames in " << recorder->path() << std::endl;
    } else {
      out << "recording: no frame arrived, so " << recorder->path() << " was not kept" << std::endl;
    }
  }
  return status;
}

}  // namespace receive
