#include "stream/jpegencoder.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

// The encoder is written against the 6b interface of libjpeg; a different interface
// changes structure layouts and the meaning of jpeg_set_quality's tables.
#if JPEG_LIB_VERSION != 62
#error "the frame encoder needs libjpeg with the version 6b interface (JPEG_LIB_VERSION 62)"
#endif
// libjpeg-turbo's extended input colour spaces let its colour conversion read the
// read-back's bytes in the order the stream wants them, instead of a separate pass
// exchanging red and blue first.
#ifndef JCS_EXTENSIONS
#error "the frame encoder needs libjpeg-turbo's extended colour spaces (JCS_EXTENSIONS)"
#endif

namespace stream {
namespace {

// libjpeg ends on an error by calling error_exit, which must not return; jumping back
// into encodeJpeg lets it clean up and report instead of ending the process.
struct EncoderErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf returnPoint;
  char message[JMSG_LENGTH_MAX];
};

void returnToEncoder(j_common_ptr cinfo) {
  auto* errors = reinterpret_cast<EncoderErrorManager*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, errors->message);
  std::longjmp(errors->returnPoint, 1);
}

// Appends the compressed bytes to a vector that grows by doubling; at the end the
// vector is cut to exactly the bytes written, so it holds the file and nothing else.
struct VectorDestination {
  jpeg_destination_mgr pub;
  std::vector<unsigned char>* bytes;
};

// Most frames of the stream fit, so the first chunk seldom has to grow.
constexpr std::size_t kFirstChunkBytes = 64 * 1024;

void startDestination(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<VectorDestination*>(cinfo->dest);
  dest->bytes->resize(kFirstChunkBytes);
  dest->pub.next_output_byte = dest->bytes->data();
  dest->pub.free_in_buffer = dest->bytes->size();
}

boolean growDestination(j_compress_ptr cinfo) {
  // libjpeg calls this only when the whole buffer is full.
  auto* dest = reinterpret_cast<VectorDestination*>(cinfo->dest);
  const std::size_t used = dest->bytes->size();
  dest->bytes->resize(used * 2);
  dest->pub.next_output_byte = dest->bytes->data() + used;
  dest->pub.free_in_buffer = dest->bytes->size() - used;
  return TRUE;
}

void finishDestination(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<VectorDestination*>(cinfo->dest);
  dest->bytes->resize(dest->bytes->size() - dest->pub.free_in_buffer);
  dest->pub.free_in_buffer = 0;
}

// Kept apart from encodeJpeg so that nothing with a destructor lives in the frame that
// the error handler jumps back into.
void encodeInto(const CapturedPicture& picture, int quality, JpegEncoding& result) {
  jpeg_compress_struct cinfo;
  EncoderErrorManager errors;
  VectorDestination destination;
  destination.pub.init_destination = startDestination;
  destination.pub.empty_output_buffer = growDestination;
  destination.pub.term_destination = finishDestination;
  destination.pub.next_output_byte = nullptr;
  destination.pub.free_in_buffer = 0;
  destination.bytes = &result.bytes;

  // jpeg_destroy_compress must find nothing to free if creating the object fails.
  cinfo.mem = nullptr;
  cinfo.err = jpeg_std_error(&errors.pub);
  errors.pub.error_exit = returnToEncoder;
  errors.message[0] = '\0';
  if (setjmp(errors.returnPoint)) {
    // A failure before the destination ended leaves the vector at its chunk size;
    // keep only what libjpeg had really written.
    result.bytes.resize(result.bytes.size() - destination.pub.free_in_buffer);
    result.errorMessage = errors.message;
    jpeg_destroy_compress(&cinfo);
    return;
  }

  jpeg_create_compress(&cinfo);
  cinfo.dest = &destination.pub;

  cinfo.image_width = static_cast<JDIMENSION>(picture.width);
  cinfo.image_height = static_cast<JDIMENSION>(picture.height);
  cinfo.input_components = 3;
  // The read-back's bytes are red, green, blue; taken as blue, green, red, the rendered
  // blue becomes the JPEG's red and the rendered red its blue: the stream's exchange.
  // jpeg_set_defaults picks YCbCr for both, so the tables and markers are those of
  // plain RGB input.
  cinfo.in_color_space = JCS_EXT_BGR;

  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, FALSE);
  cinfo.density_unit = 1;
  cinfo.X_density = 96;
  cinfo.Y_density = 96;

  jpeg_start_compress(&cinfo, TRUE);

  // Rows go from the last in memory (the top of the view) to the first, straight from
  // the read-back: libjpeg only reads its input rows.
  constexpr int kRowsPerCall = 16;
  JSAMPROW rows[kRowsPerCall];
  int next = picture.height - 1;
  while (next >= 0) {
    int count = 0;
    for (; count < kRowsPerCall && next >= 0; ++count, --next) {
      rows[count] = const_cast<JSAMPROW>(picture.pixels + static_cast<std::size_t>(next) * picture.rowStride);
    }
    jpeg_write_scanlines(&cinfo, rows, static_cast<JDIMENSION>(count));
  }

  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  result.ok = true;
}

}  // namespace

JpegEncoding encodeJpeg(const CapturedPicture& picture, int quality) {
  JpegEncoding result;
  if (picture.pixels == nullptr || picture.width <= 0 || picture.height <= 0 ||
      picture.rowStride < static_cast<std::size_t>(picture.width) * 3) {
    result.errorMessage = "no picture to encode";
    return result;
  }
  encodeInto(picture, quality, result);
  return result;
}

}  // namespace stream
