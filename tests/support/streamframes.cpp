/*
 * Makes distinguishable streamed JPEG frames and the colours a viewer should show for them, and
 * sends datagrams to 127.0.0.1. It reads recordings by running ffprobe and gst-launch-1.0 through
 * runShell, which quotes, time-limits and redirects each command. The readers report failure
 * through the error string with the captured output appended, returning what they have so far.
 */
#include "tests/support/streamframes.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "stream/jpegencoder.h"
#include "tests/support/testpictures.h"

namespace fs = std::filesystem;

namespace receivetest {
namespace {

// The text as one word for the shell.
std::string quoted(const std::string& text) {
  std::string word = "'";
  // Each quote becomes '\'' (close, escaped quote, reopen): it's becomes 'it'\''s', one shell
  // word.
  for (char c : text) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return word + "'";
}
std::string quoted(const fs::path& path) { return quoted(path.string()); }

std::string fileText(const fs::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

Bytes streamedFrame(int number, int width, int height) {
  auto pixels = streamtest::quadrantReadBack(width, height);
  // Shades run from 40 to 239 and step by 37 modulo 200. Number 1 gives 77, and number 6 gives 40
  // + 222 % 200 = 62, so consecutive frames always differ.
  const auto shade = static_cast<std::uint8_t>(40 + (number * 37) % 200);
  // Fills rows 7/16 to 9/16 of the height in every channel; a height of 256 gives rows 112 to 143.
  for (int row = height * 7 / 16; row < height * 9 / 16; ++row) {
    std::fill_n(pixels.begin() + static_cast<long>(row) * width * 3, width * 3, shade);
  }
  return stream::encodeJpeg({pixels.data(), width, height, static_cast<std::size_t>(width) * 3}, 35).bytes;
}

receive::DecodedFrame renderedColours(const Bytes& jpeg) {
  receive::DecodedFrame frame;
  std::string error;
  // When decoding fails, the frame is returned default-constructed and the decoder's error text is
  // dropped.
  if (receive::decodeFrame(jpeg.data(), jpeg.size(), frame, error)) receive::exchangeRedAndBlue(frame);
  return frame;
}

LoopbackSender::LoopbackSender() : socket_(::socket(AF_INET, SOCK_DGRAM, 0)) {}

LoopbackSender::~LoopbackSender() {
  if (socket_ >= 0) ::close(socket_);
}

bool LoopbackSender::send(unsigned short port, const Bytes& datagram) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // True only when the whole datagram went out in one call. If the socket could not be opened,
  // sendto fails and this returns false.
  return ::sendto(socket_, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) ==
         static_cast<ssize_t>(datagram.size());
}

int runShell(const std::string& command, const fs::path& output, std::chrono::seconds limit) {
  const std::string line = "timeout " + std::to_string(limit.count()) + " sh -c " + quoted(command) + " >" +
                           quoted(output) + " 2>&1";
  // The command's exit code, 124 from timeout when the limit ran out, or -1 when the shell did not
  // exit normally.
  const int status = std::system(line.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<ProbedPacket> probeRecording(const fs::path& file, std::string& codec, std::string& error) {
  const fs::path output = file.string() + ".probe";
  const fs::path streams = file.string() + ".streams";
  std::vector<ProbedPacket> packets;
  if (runShell("ffprobe -v error -select_streams v:0 -show_entries stream=codec_name -of csv=p=0 " + quoted(file),
               streams, std::chrono::seconds(60)) != 0) {
    error = "ffprobe cannot read " + file.string() + ": " + fileText(streams);
    return packets;
  }
  {
    std::ifstream in(streams);
    std::getline(in, codec);
  }
  if (runShell("ffprobe -v error -select_streams v:0 -show_entries packet=pts_time,size -of csv=p=0 " + quoted(file),
               output, std::chrono::seconds(60)) != 0) {
    error = "ffprobe cannot list the packets of " + file.string() + ": " + fileText(output);
    return packets;
  }
  std::ifstream in(output);
  std::string line;
  while (std::getline(in, line)) {
    // "0.250000,1234"; the probe writes numbers with a decimal point whatever the locale.
    std::istringstream fields(line);
    fields.imbue(std::locale::classic());
    ProbedPacket packet;
    char comma = 0;
    // Lines that do not parse as number, comma, number are skipped rather than failing the probe.
    if (fields >> packet.seconds >> comma >> packet.size && comma == ',') packets.push_back(packet);
  }
  // Removed only on success; after a failure both files stay next to the recording.
  fs::remove(output);
  fs::remove(streams);
  return packets;
}

std::vector<Bytes> demuxRecording(const fs::path& file, const fs::path& scratch, std::string& error) {
  std::vector<Bytes> frames;
  // Clears old frames, since the loop below stops at the first missing number and would otherwise
  // pick up stale files.
  fs::remove_all(scratch);
  fs::create_directories(scratch);
  const fs::path log = scratch / "gst.log";
  if (runShell("gst-launch-1.0 -q filesrc location=" + quoted(file) +
                   " ! matroskademux ! multifilesink location=" + quoted(scratch / "frame-%06d.jpg"),
               log, std::chrono::seconds(60)) != 0) {
    error = "GStreamer cannot demux " + file.string() + ": " + fileText(log);
    return frames;
  }
  // multifilesink numbers from 0 in demux order, so reading up to the first gap returns every
  // frame in order.
  for (int i = 0;; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06d.jpg", i);
    if (!fs::exists(scratch / name)) break;
    frames.push_back(readFile(scratch / name));
  }
  return frames;
}

}  // namespace receivetest
