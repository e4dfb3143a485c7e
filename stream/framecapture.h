#pragma once
// One capture of the frame stream: read the drawn frame back, encode it as JPEG and
// send it as one UDP datagram. The reads and sends go through replaceable functions so
// that the capture can be driven without a graphics context or a network.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include <osg/Image>
#include <osg/RenderInfo>

class ACE_INET_Addr;
class ACE_SOCK_Dgram;

namespace stream {

inline constexpr unsigned short kFramePort = 2000;
inline constexpr int kFrameQuality = 35;
inline constexpr std::int32_t kFramesPerCapture = 5;

// Whether the frame with this number (the scene loop's count) is streamed.
bool isStreamedFrame(std::int32_t frameNumber);

// Reads the frame to be streamed into image as rows of GL_RGB / GL_UNSIGNED_BYTE
// pixels, bottom row first; false when there is nothing to read.
using FrameReader = std::function<bool(osg::Image& image)>;

// Sends one datagram; returns the number of bytes sent or -1.
using DatagramSender = std::function<ssize_t(const ACE_SOCK_Dgram& socket, const void* data,
                                             std::size_t size, const ACE_INET_Addr& destination)>;

struct CaptureIo {
  FrameReader readFrame;
  DatagramSender sendDatagram;
};

// Reads the whole viewport of the render info's current camera from the frame buffer
// of the current graphics context.
bool readViewport(osg::RenderInfo& renderInfo, osg::Image& image);

// Sends with flags 0 from the socket.
ssize_t sendDatagram(const ACE_SOCK_Dgram& socket, const void* data, std::size_t size,
                     const ACE_INET_Addr& destination);

// Everything one post-draw call does for the frame with this number: nothing unless
// the frame is streamed; otherwise a new socket on an ephemeral port, the read-back
// into image, the encoding at 512 by 256 whatever size was read back, and the send to
// destination (a host text, resolved as IPv4), port 2000. A failed send shows "Error in
// MultiCast Send!"; the socket is closed on every path.
void captureFrame(std::int32_t frameNumber, osg::Image* image, const std::string& destination,
                  const CaptureIo& io);

}  // namespace stream
