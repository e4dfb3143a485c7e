#include "stream/framecapture.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include <ace/INET_Addr.h>
#include <ace/SOCK_Dgram.h>
#include <osg/Camera>
#include <osg/Notify>
#include <osg/Viewport>

#include "platform/ui/messagebox.h"
#include "stream/jpegencoder.h"
#include "stream/streamsize.h"

namespace stream {
namespace {

// Closes the per-capture socket however the capture ends.
class SocketCloser {
 public:
  explicit SocketCloser(ACE_SOCK_Dgram& socket) : socket_(socket) {}
  SocketCloser(const SocketCloser&) = delete;
  SocketCloser& operator=(const SocketCloser&) = delete;
  ~SocketCloser() { socket_.close(); }

 private:
  ACE_SOCK_Dgram& socket_;
};

// The picture as read back, at the size actually read: after a resize of the window
// the viewport, and so the read-back, has the window's new size.
bool describeReadBack(const osg::Image& image, CapturedPicture& picture) {
  if (image.data() == nullptr || image.s() <= 0 || image.t() <= 0 ||
      image.getPixelFormat() != GL_RGB || image.getDataType() != GL_UNSIGNED_BYTE) {
    return false;
  }
  picture.pixels = image.data();
  picture.width = image.s();
  picture.height = image.t();
  picture.rowStride = image.getRowStepInBytes();
  return true;
}

// Set from the first failed send until a send succeeds: the log names the destination
// once per run of failures, while the box comes on every failed frame.
std::atomic<bool> sendFailing{false};

void reportFailedSend(const std::string& destination, const std::string& reason) {
  if (!sendFailing.exchange(true)) {
    std::cerr << "Error in MultiCast Send!: frames to '" << destination << "' port " << kFramePort
              << " are not sent: " << reason << std::endl;
  }
  platform::showMessageBox("Error in MultiCast Send!", "ERROR");
}

}  // namespace

bool isStreamedFrame(std::int32_t frameNumber) { return frameNumber % kFramesPerCapture == 0; }

bool readViewport(osg::RenderInfo& renderInfo, osg::Image& image) {
  const osg::Camera* camera = renderInfo.getCurrentCamera();
  if (camera == nullptr) return false;
  const osg::Viewport* viewport = camera->getViewport();
  if (viewport == nullptr) return false;
  const int x = static_cast<int>(viewport->x());
  const int y = static_cast<int>(viewport->y());
  const int width = static_cast<int>(viewport->width());
  const int height = static_cast<int>(viewport->height());
  if (width <= 0 || height <= 0) return false;
  image.readPixels(x, y, width, height, GL_RGB, GL_UNSIGNED_BYTE);
  return image.data() != nullptr;
}

ssize_t sendDatagram(const ACE_SOCK_Dgram& socket, const void* data, std::size_t size,
                     const ACE_INET_Addr& destination) {
  return socket.send(data, size, destination, 0);
}

void captureFrame(std::int32_t frameNumber, osg::Image* image, const std::string& destination,
                  const CaptureIo& io) {
  if (!isStreamedFrame(frameNumber)) return;

  // The text is converted anew on every capture. A text that names no address is not
  // sent to whatever the failed conversion left behind: it counts as a failed send.
  // The stream is UDP over IPv4: left to choose, the socket layer would turn a host name
  // into an IPv6 address that the IPv4 socket cannot send to.
  ACE_INET_Addr destinationAddress;
  const bool destinationValid = destinationAddress.set(kFramePort, destination.c_str(), 1, AF_INET) == 0;
  const ACE_INET_Addr localAddress(static_cast<u_short>(0), static_cast<ACE_UINT32>(INADDR_ANY));
  ACE_SOCK_Dgram socket(localAddress, PF_INET, 0, 0);
  const SocketCloser closer(socket);

  if (image == nullptr || !io.readFrame(*image)) return;
  CapturedPicture picture;
  if (!describeReadBack(*image, picture)) return;

  std::vector<unsigned char> fitted;
  const JpegEncoding jpeg = encodeJpeg(fitToStreamSize(picture, fitted), kFrameQuality);
  if (!jpeg.ok) {
    // A half-written file would only confuse the receivers; the frame is dropped.
    osg::notify(osg::WARN) << "Frame not streamed, JPEG encoding failed: " << jpeg.errorMessage
                           << std::endl;
    return;
  }

  if (!destinationValid) {
    reportFailedSend(destination, "'" + destination + "' does not resolve to an IPv4 address");
    return;
  }
  errno = 0;
  const ssize_t sent = io.sendDatagram(socket, jpeg.bytes.data(), jpeg.bytes.size(), destinationAddress);
  if (sent == -1) {
    reportFailedSend(destination, errno != 0 ? std::strerror(errno) : "the send failed");
  } else {
    sendFailing = false;
  }
}

}  // namespace stream
