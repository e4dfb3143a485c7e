#pragma once
// A recording of the frame stream that common players open: a Matroska file with one
// Motion JPEG track holding every good frame exactly as it arrived (no re-encoding),
// each stamped with its arrival time, counted from the first frame, so that the
// recording plays at the pace it was received and pauses in the stream stay pauses.

#include <cstdint>
#include <string>

#include "lumorra-receive/framesink.h"

struct AVFormatContext;
struct AVStream;

namespace receive {

class StreamRecorder : public FrameSink {
 public:
  explicit StreamRecorder(std::string path);
  // Finishes the file if finish was not called.
  ~StreamRecorder() override;
  StreamRecorder(const StreamRecorder&) = delete;
  StreamRecorder& operator=(const StreamRecorder&) = delete;

  // Creates the file. An existing file is never overwritten: it may be an earlier
  // recording.
  bool open(std::string& error);
  bool takeFrame(const ReceivedFrame& frame, std::string& error) override;
  // Writes the end of the file (its index). A recording that got no frame is removed
  // again rather than left as a file that no player opens.
  bool finish(std::string& error) override;

  const std::string& path() const { return path_; }
  unsigned long framesRecorded() const { return frames_; }

 private:
  bool writeHeader(int width, int height, std::string& error);
  void release();

  std::string path_;
  AVFormatContext* container_ = nullptr;
  AVStream* track_ = nullptr;
  bool headerWritten_ = false;  // at the first frame, which gives the track its size
  bool broken_ = false;         // the start could not be written; nothing more can be
  bool finished_ = false;
  ArrivalClock::time_point first_{};
  std::int64_t lastTimestamp_ = -1;
  unsigned long frames_ = 0;
};

}  // namespace receive
