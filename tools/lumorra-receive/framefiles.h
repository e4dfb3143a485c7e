#pragma once
// Writing received frames to files.

#include <cstddef>
#include <string>

#include "lumorra-receive/framecheck.h"

namespace receive {

// "<directory>/frame-000042.<extension>".
std::string frameFileName(const std::string& directory, unsigned long number, const std::string& extension);

// Writes the bytes as they are (a received JPEG file). False, with error, on failure.
bool writeBytes(const std::string& path, const unsigned char* data, std::size_t size, std::string& error);

// Writes the frame as an 8-bit RGB PNG file. False, with error, on failure.
bool writePng(const std::string& path, const DecodedFrame& frame, std::string& error);

}  // namespace receive
