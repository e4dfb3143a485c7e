#include "lumorra-receive/streamrecorder.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <utility>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
}

namespace receive {
namespace {

// Matroska counts in milliseconds; a cluster is closed (and so safely on disk) at least
// once a second, so that a receiver killed outright loses at most the last second.
constexpr const char* kClusterMilliseconds = "1000";

std::string libraryError(const std::string& what, int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return what + ": " + text;
}

}  // namespace

StreamRecorder::StreamRecorder(std::string path) : path_(std::move(path)) {}

StreamRecorder::~StreamRecorder() {
  std::string ignored;
  if (!finished_) finish(ignored);
  release();
}

bool StreamRecorder::open(std::string& error) {
  std::error_code failure;
  if (std::filesystem::exists(path_, failure)) {
    error = path_ + " exists; a recording is never written over another file";
    return false;
  }
  // The library's own notes on muxing details are not for the operator.
  av_log_set_level(AV_LOG_ERROR);
  int code = avformat_alloc_output_context2(&container_, nullptr, "matroska", path_.c_str());
  if (code < 0 || container_ == nullptr) {
    error = libraryError("cannot set up a Matroska recording", code);
    return false;
  }
  track_ = avformat_new_stream(container_, nullptr);
  if (track_ == nullptr) {
    error = "cannot add the video track to the recording";
    release();
    return false;
  }
  track_->time_base = AVRational{1, 1000};
  track_->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
  track_->codecpar->codec_id = AV_CODEC_ID_MJPEG;
  // Each completed cluster goes to the file at once rather than when a buffer fills.
  container_->flush_packets = 1;
  code = avio_open(&container_->pb, path_.c_str(), AVIO_FLAG_WRITE);
  if (code < 0) {
    error = libraryError("cannot create " + path_, code);
    release();
    return false;
  }
  return true;
}

bool StreamRecorder::writeHeader(int width, int height, std::string& error) {
  track_->codecpar->width = width;
  track_->codecpar->height = height;
  AVDictionary* settings = nullptr;
  av_dict_set(&settings, "cluster_time_limit", kClusterMilliseconds, 0);
  const int code = avformat_write_header(container_, &settings);
  av_dict_free(&settings);
  if (code < 0) {
    error = libraryError("cannot write the start of " + path_, code);
    broken_ = true;
    return false;
  }
  avio_flush(container_->pb);
  headerWritten_ = true;
  return true;
}

bool StreamRecorder::takeFrame(const ReceivedFrame& frame, std::string& error) {
  if (container_ == nullptr || finished_ || broken_) {
    error = "the recording " + path_ + " is not open";
    return false;
  }
  if (!headerWritten_) {
    // The track takes the size of the first frame.
    if (!writeHeader(frame.picture.width, frame.picture.height, error)) return false;
    first_ = frame.arrival;
  }
  const auto sinceFirst = std::chrono::duration_cast<std::chrono::microseconds>(frame.arrival - first_).count();
  // Two frames within one tick of the container's clock still get increasing stamps.
  const std::int64_t timestamp =
      std::max(av_rescale_q(sinceFirst, AVRational{1, 1000000}, track_->time_base), lastTimestamp_ + 1);

  AVPacket* packet = av_packet_alloc();
  if (packet == nullptr || av_new_packet(packet, static_cast<int>(frame.bytes.size())) < 0) {
    av_packet_free(&packet);
    error = "out of memory recording a frame";
    return false;
  }
  std::memcpy(packet->data, frame.bytes.data(), frame.bytes.size());
  packet->stream_index = track_->index;
  packet->pts = timestamp;
  packet->dts = timestamp;
  packet->flags |= AV_PKT_FLAG_KEY;  // every JPEG picture stands alone
  const int code = av_write_frame(container_, packet);
  av_packet_free(&packet);
  if (code < 0) {
    error = libraryError("cannot write to " + path_, code);
    return false;
  }
  lastTimestamp_ = timestamp;
  ++frames_;
  return true;
}

bool StreamRecorder::finish(std::string& error) {
  if (finished_) return true;
  finished_ = true;
  if (container_ == nullptr) return true;
  if (!headerWritten_) {
    // Nothing arrived. The container library writes no valid file without a frame, and
    // the file is this recorder's own (it never takes an existing one): remove it.
    release();
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
    if (broken_) {
      error = "the recording " + path_ + " could not be started";
      return false;
    }
    return true;
  }
  bool ok = true;
  const int code = av_write_trailer(container_);
  if (code < 0) {
    error = libraryError("cannot complete " + path_, code);
    ok = false;
  }
  const int closed = avio_closep(&container_->pb);
  if (ok && closed < 0) {
    error = libraryError("cannot complete " + path_, closed);
    ok = false;
  }
  release();
  return ok;
}

void StreamRecorder::release() {
  if (container_ == nullptr) return;
  if (container_->pb != nullptr) avio_closep(&container_->pb);
  avformat_free_context(container_);
  container_ = nullptr;
  track_ = nullptr;
}

}  // namespace receive
