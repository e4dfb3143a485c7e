#pragma once
// Receiving the frames that a scene run streams to 127.0.0.1:2000; the demo terrain's
// coloured landmark towers are found in them with tests/support/landmarkcolours.h.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <utility>
#include <vector>

#include "lumorra-receive/framecheck.h"
#include "tests/support/landmarkcolours.h"

namespace scenetest {

// A UDP socket on the stream's port at the loopback address the scene sends to.
class FrameSocket {
 public:
  FrameSocket() {
    fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
    const int yes = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    // Room for many frames, so none is dropped while the test looks at another.
    const int bufferBytes = 4 << 20;
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &bufferBytes, sizeof bufferBytes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(2000);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bound_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    timeval wait{1, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  }
  ~FrameSocket() {
    if (fd_ >= 0) ::close(fd_);
  }
  FrameSocket(const FrameSocket&) = delete;
  FrameSocket& operator=(const FrameSocket&) = delete;

  bool bound() const { return bound_; }
  // One datagram, or empty after a second without one.
  std::vector<unsigned char> receive() {
    std::vector<unsigned char> datagram(65536);
    const ssize_t size = ::recv(fd_, datagram.data(), datagram.size(), 0);
    datagram.resize(size > 0 ? static_cast<std::size_t>(size) : 0);
    return datagram;
  }
  // Up to count datagrams in the order they came; fewer once a minute in all has passed
  // without one.
  std::vector<std::vector<unsigned char>> receiveUpTo(std::size_t count) {
    std::vector<std::vector<unsigned char>> datagrams;
    for (int silent = 0; datagrams.size() < count && silent < 60;) {
      std::vector<unsigned char> next = receive();
      if (next.empty()) {
        ++silent;
        continue;
      }
      datagrams.push_back(std::move(next));
    }
    return datagrams;
  }

 private:
  int fd_ = -1;
  bool bound_ = false;
};

inline void writePortablePixmap(const receive::DecodedFrame& frame, const std::filesystem::path& file) {
  std::ofstream out(file, std::ios::binary);
  out << "P6\n" << frame.width << " " << frame.height << "\n255\n";
  out.write(reinterpret_cast<const char*>(frame.pixels.data()), static_cast<std::streamsize>(frame.pixels.size()));
}

}  // namespace scenetest
