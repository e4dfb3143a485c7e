/*
 * Writes received frames to numbered files, either as the datagram's JPEG bytes unchanged or as
 * 8-bit RGB PNGs made with libpng. FrameFileWriter is a FrameSink: prepare creates the directory,
 * then takeFrame is called once per good frame and picks the file name from the frame's number and
 * the chosen format. writeBytes and writePng open through FileHandle and end in closeFile, so
 * every opened file is closed and any write or close error becomes one "cannot write" message. The
 * libpng calls are kept in writePngInto, whose setjmp frame holds nothing with a destructor.
 */
#include "lumorra-receive/framefiles.h"

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>

#include <png.h>

namespace receive {
namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// Closes the file and reports whether everything written reached it.
bool closeFile(FileHandle& file, const std::string& path, std::string& error) {
  // fwrite and libpng results are not checked one by one; the stream's error flag collects them.
  const bool failed = std::ferror(file.get()) != 0;
  // release hands the file to fclose so the deleter does not close it again, and fclose's own
  // result catches data lost on the final flush.
  const bool closeFailed = std::fclose(file.release()) != 0;
  if (failed || closeFailed) {
    error = "cannot write " + path;
    return false;
  }
  return true;
}

// libpng reports errors by long-jumping back here; nothing with a destructor lives in
// this frame.
bool writePngInto(std::FILE* file, const DecodedFrame& frame, char* message, std::size_t messageSize) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) {
    std::snprintf(message, messageSize, "libpng could not start");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  // setjmp is where libpng lands on an error; a missing info struct takes the same cleanup path.
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    std::snprintf(message, messageSize, "libpng failed");
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  // 8 bits per channel RGB without interlacing matches DecodedFrame's 3 bytes per pixel, rows top
  // first.
  png_set_IHDR(png, info, static_cast<png_uint_32>(frame.width), static_cast<png_uint_32>(frame.height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  const std::size_t rowBytes = static_cast<std::size_t>(frame.width) * 3;
  // Rows lie rowBytes apart: a frame 640 pixels wide has 1920-byte rows.
  for (int y = 0; y < frame.height; ++y) {
    png_write_row(png, frame.pixels.data() + rowBytes * static_cast<std::size_t>(y));
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

// %06lu pads to six digits, so number 42 gives frame-000042.png; numbers above 999999 just get
// longer.
std::string frameFileName(const std::string& directory, unsigned long number, const std::string& extension) {
  char name[64];
  std::snprintf(name, sizeof name, "frame-%06lu.%s", number, extension.c_str());
  return directory + "/" + name;
}

bool writeBytes(const std::string& path, const unsigned char* data, std::size_t size, std::string& error) {
  FileHandle file(std::fopen(path.c_str(), "wb"));
  if (!file) {
    error = "cannot create " + path + ": " + std::strerror(errno);
    return false;
  }
  // Not checked here: a short write sets the stream's error flag, which closeFile reports.
  std::fwrite(data, 1, size, file.get());
  return closeFile(file, path, error);
}

bool writePng(const std::string& path, const DecodedFrame& frame, std::string& error) {
  // Refuses before opening, so no empty file is left; a 2x2 frame needs exactly 12 pixel bytes.
  if (frame.width <= 0 || frame.height <= 0 ||
      frame.pixels.size() != static_cast<std::size_t>(frame.width) * frame.height * 3) {
    error = "no picture to write to " + path;
    return false;
  }
  FileHandle file(std::fopen(path.c_str(), "wb"));
  if (!file) {
    error = "cannot create " + path + ": " + std::strerror(errno);
    return false;
  }
  char message[128];
  if (!writePngInto(file.get(), frame, message, sizeof message)) {
    error = std::string(message) + " writing " + path;
    return false;
  }
  return closeFile(file, path, error);
}

FrameFileWriter::FrameFileWriter(std::string directory, FrameFormat format, bool exchangeRedAndBlue)
    : directory_(std::move(directory)), format_(format), exchangeRedAndBlue_(exchangeRedAndBlue) {}

bool FrameFileWriter::prepare(std::string& error) {
  std::error_code failure;
  // Also succeeds when the directory already exists; the error_code form reports failure instead
  // of throwing.
  std::filesystem::create_directories(directory_, failure);
  if (failure) {
    error = "cannot create directory " + directory_ + ": " + failure.message();
    return false;
  }
  return true;
}

bool FrameFileWriter::takeFrame(const ReceivedFrame& frame, std::string& error) {
  // JPEG output is the datagram as received, so the colour exchange does not apply to it.
  if (format_ == FrameFormat::Jpeg) {
    return writeBytes(frameFileName(directory_, frame.number, "jpg"), frame.bytes.data(), frame.bytes.size(), error);
  }
  const std::string path = frameFileName(directory_, frame.number, "png");
  // The exchange works on a copy because the frame is const and the other sinks get the same one.
  if (!exchangeRedAndBlue_) return writePng(path, frame.picture, error);
  DecodedFrame rendered = frame.picture;
  exchangeRedAndBlue(rendered);
  return writePng(path, rendered, error);
}

}  // namespace receive
