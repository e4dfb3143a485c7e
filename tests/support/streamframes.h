#pragma once
// Frames as the scene streams them, a sender of datagrams to the loopback interface, and
// the two independent readers of recordings: FFmpeg's probe and GStreamer.

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "lumorra-receive/framecheck.h"

namespace receivetest {

using Bytes = std::vector<unsigned char>;

// A JPEG file as the scene streams it (red and blue exchanged) of the four-quadrant
// picture with a grey band whose shade follows the number, so that frames differ.
Bytes streamedFrame(int number, int width = 512, int height = 256);

// What a viewer must show for a streamed frame: its picture with the rendered colours.
receive::DecodedFrame renderedColours(const Bytes& jpeg);

// Sends datagrams to 127.0.0.1 only.
class LoopbackSender {
 public:
  LoopbackSender();
  ~LoopbackSender();
  LoopbackSender(const LoopbackSender&) = delete;
  LoopbackSender& operator=(const LoopbackSender&) = delete;
  bool send(unsigned short port, const Bytes& datagram);

 private:
  int socket_ = -1;
};

// One packet of a recording as FFmpeg's probe reads it.
struct ProbedPacket {
  double seconds = 0.0;  // presentation time
  std::size_t size = 0;
};

// The video packets of the recording, or none with error set when the probe could not
// read it. codec receives the track's codec name.
std::vector<ProbedPacket> probeRecording(const std::filesystem::path& file, std::string& codec, std::string& error);

// Every frame of the recording as GStreamer's Matroska demuxer hands it out, in order;
// scratch is a directory the reader may fill.
std::vector<Bytes> demuxRecording(const std::filesystem::path& file, const std::filesystem::path& scratch,
                                  std::string& error);

// Runs the shell command with a time limit, its output in the file; the exit status.
int runShell(const std::string& command, const std::filesystem::path& output, std::chrono::seconds limit);

}  // namespace receivetest
