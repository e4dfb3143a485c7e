// Sends numbered stream frames, as the scene sends them, to 127.0.0.1 or to a multicast
// group (on the loopback interface, for tests inside a private network namespace):
//   receive_frame_sender ADDRESS PORT COUNT INTERVAL_MS
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <iostream>
#include <string>
#include <thread>

#include "tests/support/streamframes.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: receive_frame_sender ADDRESS PORT COUNT INTERVAL_MS\n";
    return 2;
  }
  in_addr address{};
  if (inet_pton(AF_INET, argv[1], &address) != 1) {
    std::cerr << "not an IPv4 address: " << argv[1] << '\n';
    return 2;
  }
  const bool loopback = (ntohl(address.s_addr) >> 24) == 127;
  const bool multicast = IN_MULTICAST(ntohl(address.s_addr));
  if (!loopback && !multicast) {
    std::cerr << "refusing " << argv[1] << ": tests send to loopback or to a group on loopback only\n";
    return 2;
  }
  const int port = std::stoi(argv[2]);
  const int count = std::stoi(argv[3]);
  const auto interval = std::chrono::milliseconds(std::stoi(argv[4]));

  const int socket = ::socket(AF_INET, SOCK_DGRAM, 0);
  if (multicast) {
    // Out through the loopback interface only, and never past this host.
    in_addr loopbackInterface{};
    loopbackInterface.s_addr = htonl(INADDR_LOOPBACK);
    const unsigned char hops = 0;
    if (setsockopt(socket, IPPROTO_IP, IP_MULTICAST_IF, &loopbackInterface, sizeof loopbackInterface) != 0 ||
        setsockopt(socket, IPPROTO_IP, IP_MULTICAST_TTL, &hops, sizeof hops) != 0) {
      std::cerr << "cannot keep the group on loopback\n";
      return 1;
    }
  }
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<unsigned short>(port));
  to.sin_addr = address;
  int status = 0;
  for (int i = 0; i < count; ++i) {
    const receivetest::Bytes frame = receivetest::streamedFrame(i);
    if (::sendto(socket, frame.data(), frame.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) !=
        static_cast<ssize_t>(frame.size())) {
      std::cerr << "send failed\n";
      status = 1;
    }
    std::this_thread::sleep_for(interval);
  }
  ::close(socket);
  return status;
}
