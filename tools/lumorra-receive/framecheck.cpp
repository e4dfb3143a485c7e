#include "lumorra-receive/framecheck.h"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace receive {
namespace {

constexpr unsigned long long kMaxPixels = 4096ULL * 4096ULL;

struct DecoderErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf returnPoint;
  char message[JMSG_LENGTH_MAX];
  bool warned;
};

void returnToDecoder(j_common_ptr cinfo) {
  auto* errors = reinterpret_cast<DecoderErrorManager*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, errors->message);
  std::longjmp(errors->returnPoint, 1);
}

// libjpeg carries on after a warning (corrupt data, premature end) by filling in grey;
// a frame that needed that is not the frame that was sent, so the first warning is kept
// and the frame is refused. Trace messages (level > 0) are ignored.
void noteWarning(j_common_ptr cinfo, int level) {
  auto* errors = reinterpret_cast<DecoderErrorManager*>(cinfo->err);
  if (level < 0 && !errors->warned) {
    errors->warned = true;
    (*cinfo->err->format_message)(cinfo, errors->message);
  }
}

// Nothing with a destructor lives in this frame, which the error handler jumps back into.
bool decodeInto(const unsigned char* data, std::size_t size, DecodedFrame& frame, std::string& error) {
  jpeg_decompress_struct cinfo;
  DecoderErrorManager errors;
  cinfo.err = jpeg_std_error(&errors.pub);
  errors.pub.error_exit = returnToDecoder;
  errors.pub.emit_message = noteWarning;
  errors.message[0] = '\0';
  errors.warned = false;
  if (setjmp(errors.returnPoint)) {
    error = errors.message;
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
  jpeg_read_header(&cinfo, TRUE);
  // A few bytes can claim a picture of gigabytes; no frame of the stream comes near this.
  if (static_cast<unsigned long long>(cinfo.image_width) * cinfo.image_height > kMaxPixels) {
    std::snprintf(errors.message, sizeof errors.message, "picture of %ux%u pixels is too large",
                  static_cast<unsigned>(cinfo.image_width), static_cast<unsigned>(cinfo.image_height));
    error = errors.message;
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&cinfo);
  frame.width = static_cast<int>(cinfo.output_width);
  frame.height = static_cast<int>(cinfo.output_height);
  const std::size_t rowBytes = static_cast<std::size_t>(cinfo.output_width) * 3;
  frame.pixels.resize(rowBytes * cinfo.output_height);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = frame.pixels.data() + rowBytes * cinfo.output_scanline;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  const bool warned = errors.warned;
  if (warned) error = errors.message;
  jpeg_destroy_decompress(&cinfo);
  return !warned;
}

}  // namespace

std::string checkFraming(const unsigned char* data, std::size_t size) {
  if (size == 0) return "empty datagram";
  if (size < 4 || data[0] != 0xFF || data[1] != 0xD8) return "no start-of-image marker at the start";
  if (data[size - 2] != 0xFF || data[size - 1] != 0xD9) return "no end-of-image marker at the end (truncated?)";
  return {};
}

bool decodeFrame(const unsigned char* data, std::size_t size, DecodedFrame& frame, std::string& error) {
  error = checkFraming(data, size);
  if (!error.empty()) return false;
  frame = DecodedFrame{};
  if (!decodeInto(data, size, frame, error)) {
    frame = DecodedFrame{};
    if (error.empty()) error = "undecodable JPEG";
    return false;
  }
  return true;
}

void exchangeRedAndBlue(DecodedFrame& frame) {
  for (std::size_t i = 0; i + 2 < frame.pixels.size(); i += 3) std::swap(frame.pixels[i], frame.pixels[i + 2]);
}

}  // namespace receive
