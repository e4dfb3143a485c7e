// Runs inside a private network namespace made by framenetwork_test: joins the group on
// the loopback interface, streams one frame to it through the capture step and reports
// whether the frame came back. Exit status 0 when it did.
#include <ace/Init_ACE.h>

#include <iostream>
#include <string>

#include "lumorra-receive/framereceiver.h"
#include "stream/framecapture.h"
#include "tests/support/testpictures.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: stream_multicast_probe GROUP\n";
    return 2;
  }
  const std::string group = argv[1];
  ACE::init();
  int status = 1;
  {
    receive::ReceiveOptions options;
    options.address = group;
    options.interfaceAddress = "127.0.0.1";
    receive::FrameReceiver receiver(options);
    std::string error;
    if (!receiver.open(error)) {
      std::cerr << "probe: " << error << '\n';
    } else {
      const auto pixels = streamtest::quadrantReadBack(512, 256);
      osg::ref_ptr<osg::Image> image = new osg::Image;
      stream::captureFrame(5, image.get(), group,
                           {[&](osg::Image& target) {
                              streamtest::fillImage(target, pixels, 512, 256);
                              return true;
                            },
                            stream::sendDatagram});
      const auto outcome = receiver.receiveOne(5000, std::cerr);
      if (outcome == receive::FrameReceiver::Outcome::Frame) {
        status = 0;
      } else {
        std::cerr << "probe: no frame arrived on " << group << ":2000\n";
      }
    }
  }
  ACE::fini();
  return status;
}
