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
#include <filesystem>
#include <system_error>
#include <utility>

#include "lumorra-receive/framecheck.h"
#include "lumorra-receive/framefiles.h"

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

FrameReceiver::FrameReceiver(ReceiveOptions options) : options_(std::move(options)), buffer_(kBufferBytes) {}

FrameReceiver::~FrameReceiver() {
  if (socket_ >= 0) ::close(socket_);
}

bool FrameReceiver::open(std::string& error) {
  if (!options_.outputDirectory.empty()) {
    std::error_code failure;
    std::filesystem::create_directories(options_.outputDirectory, failure);
    if (failure) {
      error = "cannot create directory " + options_.outputDirectory + ": " + failure.message();
      return false;
    }
  }
  in_addr address{};
  if (inet_pton(AF_INET, options_.address.c_str(), &address) != 1) {
    error = "'" + options_.address + "' is not a dotted IPv4 address";
    return false;
  }
  socket_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (socket_ < 0) {
    error = systemError("socket");
    return false;
  }
  // Several receivers on one machine may watch the same group. A unicast port is not
  // shared: a second listener would silently take datagrams from the first.
  const bool multicast = IN_MULTICAST(ntohl(address.s_addr));
  if (multicast) {
    const int yes = 1;
    setsockopt(socket_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  }

  // Bound to the group itself, the socket sees only that group's datagrams.
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(options_.port);
  local.sin_addr = address;
  if (::bind(socket_, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
    error = systemError(("bind to " + options_.address + ":" + std::to_string(options_.port)).c_str());
    return false;
  }
  if (multicast) {
    ip_mreq membership{};
    membership.imr_multiaddr = address;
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
  return true;
}

unsigned short FrameReceiver::localPort() const {
  sockaddr_in local{};
  socklen_t length = sizeof local;
  if (socket_ < 0 || getsockname(socket_, reinterpret_cast<sockaddr*>(&local), &length) != 0) return 0;
  return ntohs(local.sin_port);
}

FrameReceiver::Outcome FrameReceiver::receiveOne(int timeoutMs, std::ostream& log) {
  pollfd waiting{socket_, POLLIN, 0};
  const int ready = ::poll(&waiting, 1, std::max(timeoutMs, 0));
  if (ready == 0 || (ready < 0 && errno == EINTR)) return Outcome::Nothing;
  if (ready < 0) {
    log << "lumorra-receive: " << systemError("poll") << '\n';
    return Outcome::SocketFailed;
  }
  sockaddr_in from{};
  socklen_t fromLength = sizeof from;
  const ssize_t size = ::recvfrom(socket_, buffer_.data(), buffer_.size(), MSG_TRUNC | MSG_DONTWAIT,
                                  reinterpret_cast<sockaddr*>(&from), &fromLength);
  if (size < 0) {
    if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) return Outcome::Nothing;
    log << "lumorra-receive: " << systemError("recvfrom") << '\n';
    return Outcome::SocketFailed;
  }
  const auto length = static_cast<std::size_t>(size);
  statistics_.bytes += length;
  if (length > buffer_.size()) {
    ++statistics_.malformed;
    log << "lumorra-receive: malformed datagram of " << length << " bytes from " << describeSender(from)
        << ": larger than the receive buffer\n";
    return Outcome::Malformed;
  }
  return handleDatagram(buffer_.data(), length, describeSender(from), log);
}

FrameReceiver::Outcome FrameReceiver::handleDatagram(const unsigned char* data, std::size_t size,
                                                     const std::string& sender, std::ostream& log) {
  DecodedFrame frame;
  std::string problem;
  if (!decodeFrame(data, size, frame, problem)) {
    ++statistics_.malformed;
    log << "lumorra-receive: malformed datagram of " << size << " bytes from " << sender << ": " << problem << '\n';
    return Outcome::Malformed;
  }
  ++statistics_.frames;
  if (options_.outputDirectory.empty()) return Outcome::Frame;

  std::string error;
  bool written = false;
  if (options_.format == FrameFormat::Png) {
    if (options_.exchangeRedAndBlue) exchangeRedAndBlue(frame);
    written = writePng(frameFileName(options_.outputDirectory, statistics_.frames, "png"), frame, error);
  } else {
    written = writeBytes(frameFileName(options_.outputDirectory, statistics_.frames, "jpg"), data, size, error);
  }
  if (!written) {
    log << "lumorra-receive: " << error << '\n';
    return Outcome::WriteFailed;
  }
  return Outcome::Frame;
}

int runReceiver(FrameReceiver& receiver, const ReceiveOptions& options, std::ostream& out, std::ostream& log,
                const volatile std::sig_atomic_t& interrupted) {
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  const auto deadline = options.maxSeconds > 0.0
                            ? start + std::chrono::duration_cast<Clock::duration>(
                                          std::chrono::duration<double>(options.maxSeconds))
                            : Clock::time_point::max();
  auto nextStatus = start + std::chrono::seconds(1);
  auto lastStatus = start;
  unsigned long framesAtLastStatus = 0;
  int status = 0;

  while (interrupted == 0) {
    const ReceiveStatistics& counts = receiver.statistics();
    if (options.maxFrames != 0 && counts.frames >= options.maxFrames) break;
    auto now = Clock::now();
    if (now >= deadline) break;
    if (now >= nextStatus) {
      const double interval = std::chrono::duration<double>(now - lastStatus).count();
      char line[160];
      std::snprintf(line, sizeof line, "frames %lu  bytes %llu  fps %.1f  malformed %lu", counts.frames,
                    counts.bytes, static_cast<double>(counts.frames - framesAtLastStatus) / interval,
                    counts.malformed);
      out << line << std::endl;
      framesAtLastStatus = counts.frames;
      lastStatus = now;
      nextStatus = std::max(nextStatus + std::chrono::seconds(1), now);
    }
    const auto wakeUp = std::min(nextStatus, deadline);
    const auto waitMs = std::chrono::duration_cast<std::chrono::milliseconds>(wakeUp - now).count() + 1;
    const auto outcome = receiver.receiveOne(static_cast<int>(std::min<long long>(waitMs, 1000)), log);
    if (outcome == FrameReceiver::Outcome::WriteFailed || outcome == FrameReceiver::Outcome::SocketFailed) {
      status = 1;
      break;
    }
  }

  const ReceiveStatistics& counts = receiver.statistics();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  char line[200];
  std::snprintf(line, sizeof line, "summary: %lu frames, %llu bytes, %lu malformed in %.1f s (%.1f frames per second)",
                counts.frames, counts.bytes, counts.malformed, seconds,
                seconds > 0.0 ? static_cast<double>(counts.frames) / seconds : 0.0);
  out << line << std::endl;
  return status;
}

}  // namespace receive
