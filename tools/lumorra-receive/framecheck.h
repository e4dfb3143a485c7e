#pragma once
// Checking and decoding of received frame datagrams: each must be one complete JPEG
// file that libjpeg decodes without complaint.

#include <cstddef>
#include <string>
#include <vector>

namespace receive {

// A decoded frame: rows top first, 3 bytes per pixel in the JPEG's own channel order.
struct DecodedFrame {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> pixels;
};

// Empty when the datagram starts with the start-of-image marker and ends with the
// end-of-image marker; otherwise says what is wrong.
std::string checkFraming(const unsigned char* data, std::size_t size);

// Checks the framing and decodes. Any error or warning of libjpeg (corrupt or missing
// data) makes the datagram malformed; the reason is then in error.
bool decodeFrame(const unsigned char* data, std::size_t size, DecodedFrame& frame, std::string& error);

// The stream carries red and blue exchanged; this turns them back.
void exchangeRedAndBlue(DecodedFrame& frame);

}  // namespace receive
