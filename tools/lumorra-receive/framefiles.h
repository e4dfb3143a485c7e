#pragma once
// Writing received frames to files.

#include <cstddef>
#include <string>

#include "lumorra-receive/framecheck.h"
#include "lumorra-receive/framesink.h"
#include "lumorra-receive/receiveoptions.h"

namespace receive {

// "<directory>/frame-000042.<extension>".
std::string frameFileName(const std::string& directory, unsigned long number, const std::string& extension);

// Writes the bytes as they are (a received JPEG file). False, with error, on failure.
bool writeBytes(const std::string& path, const unsigned char* data, std::size_t size, std::string& error);

// Writes the frame as an 8-bit RGB PNG file. False, with error, on failure.
bool writePng(const std::string& path, const DecodedFrame& frame, std::string& error);

// Every good frame as a numbered file in one directory: the datagram as received, or a
// PNG of its picture (with red and blue exchanged back when asked).
class FrameFileWriter : public FrameSink {
 public:
  FrameFileWriter(std::string directory, FrameFormat format, bool exchangeRedAndBlue);
  // Creates the directory. False, with error, when it cannot be made.
  bool prepare(std::string& error);
  bool takeFrame(const ReceivedFrame& frame, std::string& error) override;

 private:
  std::string directory_;
  FrameFormat format_;
  bool exchangeRedAndBlue_;
};

}  // namespace receive
