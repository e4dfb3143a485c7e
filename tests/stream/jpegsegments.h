#pragma once
// Splits a JPEG file into its marker segments, so that tests can look at the bytes
// the encoder really wrote.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace streamtest {

struct JpegSegment {
  std::uint8_t marker = 0;              // the byte after 0xFF
  std::vector<std::uint8_t> payload;    // without the length field
};

struct ParsedJpeg {
  std::vector<JpegSegment> segments;    // SOI ... SOS, then EOI
  std::size_t entropyBytes = 0;         // coded data between SOS and EOI
  std::string problem;                  // empty when the file parsed cleanly
};

inline ParsedJpeg parseJpeg(const std::vector<std::uint8_t>& bytes) {
  ParsedJpeg parsed;
  std::size_t at = 0;
  auto fail = [&](const std::string& why) {
    parsed.problem = why + " at byte " + std::to_string(at);
    return parsed;
  };
  while (at < bytes.size()) {
    if (at + 2 > bytes.size() || bytes[at] != 0xFF) return fail("expected a marker");
    const std::uint8_t marker = bytes[at + 1];
    at += 2;
    if (marker == 0xD8 || marker == 0xD9) {
      parsed.segments.push_back({marker, {}});
      if (marker == 0xD9) {
        if (at != bytes.size()) return fail("bytes after EOI");
        return parsed;
      }
      continue;
    }
    if (at + 2 > bytes.size()) return fail("segment length cut off");
    const std::size_t length = (std::size_t{bytes[at]} << 8) | bytes[at + 1];
    if (length < 2 || at + length > bytes.size()) return fail("segment runs past the end");
    parsed.segments.push_back({marker, std::vector<std::uint8_t>(bytes.begin() + static_cast<long>(at) + 2,
                                                                 bytes.begin() + static_cast<long>(at + length))});
    at += length;
    if (marker == 0xDA) {
      // Entropy-coded data: 0xFF is followed by 0x00 (stuffing) or a restart marker;
      // anything else ends the data.
      const std::size_t start = at;
      while (at + 1 < bytes.size() &&
             !(bytes[at] == 0xFF && bytes[at + 1] != 0x00 && (bytes[at + 1] < 0xD0 || bytes[at + 1] > 0xD7))) {
        ++at;
      }
      parsed.entropyBytes = at - start;
    }
  }
  return fail("no EOI");
}

}  // namespace streamtest
