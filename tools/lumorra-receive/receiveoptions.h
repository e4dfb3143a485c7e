#pragma once
// Command line of lumorra-receive.

#include <ostream>
#include <string>

namespace receive {

enum class FrameFormat { Jpeg, Png };

struct ReceiveOptions {
  std::string address = "0.0.0.0";  // a multicast group to join, or a local address to listen on
  unsigned short port = 2000;
  std::string interfaceAddress;  // where to join the group; empty lets the system choose
  std::string outputDirectory;   // empty: frames are not written
  FrameFormat format = FrameFormat::Jpeg;
  bool exchangeRedAndBlue = false;
  std::string recordFile;       // empty: no recording
  bool show = false;            // a live window
  unsigned long maxFrames = 0;  // 0: no limit
  double maxSeconds = 0.0;      // 0: no limit
};

enum class ParseOutcome { Run, Help, Error };

// Reads the options; on Error the reason is written to err.
ParseOutcome parseReceiveOptions(int argc, char** argv, ReceiveOptions& options, std::ostream& err);

void printReceiveUsage(std::ostream& out);

}  // namespace receive
