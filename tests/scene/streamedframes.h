#pragma once
// Receiving the frames that a scene run streams to 127.0.0.1:2000 and finding the demo
// terrain's coloured landmark towers in them.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <vector>

#include "lumorra-receive/framecheck.h"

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

 private:
  int fd_ = -1;
  bool bound_ = false;
};

struct Colour {
  const char* name;
  bool (*matches)(int r, int g, int b);
};
inline const Colour red{"red", [](int r, int g, int b) { return r > 170 && g < 90 && b < 90; }};
inline const Colour magenta{"magenta", [](int r, int g, int b) { return r > 170 && b > 170 && g < 90; }};
inline const Colour blue{"blue", [](int r, int g, int b) { return b > 170 && r < 90 && g < 120; }};
inline const Colour yellow{"yellow", [](int r, int g, int b) { return r > 170 && g > 150 && b < 90; }};
inline const Colour cyan{"cyan", [](int r, int g, int b) { return g > 170 && b > 170 && r < 90; }};

struct Blob {
  int pixels = 0;
  double meanColumn = 0.0;
};

inline Blob find(const receive::DecodedFrame& frame, const Colour& colour) {
  Blob blob;
  double columns = 0.0;
  for (int row = 0; row < frame.height; ++row) {
    for (int column = 0; column < frame.width; ++column) {
      const unsigned char* p = &frame.pixels[static_cast<std::size_t>((row * frame.width + column) * 3)];
      if (colour.matches(p[0], p[1], p[2])) {
        ++blob.pixels;
        columns += column;
      }
    }
  }
  if (blob.pixels > 0) blob.meanColumn = columns / blob.pixels;
  return blob;
}

inline void writePortablePixmap(const receive::DecodedFrame& frame, const std::filesystem::path& file) {
  std::ofstream out(file, std::ios::binary);
  out << "P6\n" << frame.width << " " << frame.height << "\n255\n";
  out.write(reinterpret_cast<const char*>(frame.pixels.data()), static_cast<std::streamsize>(frame.pixels.size()));
}

}  // namespace scenetest
