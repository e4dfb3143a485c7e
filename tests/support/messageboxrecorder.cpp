/*
 * Sets a message-box handler for as long as the recorder lives. The handler appends each text and
 * caption to boxes_ under mutex_. boxes() returns a copy taken under the same lock, and texts()
 * reduces that one snapshot to the texts alone.
 */
#include "tests/support/messageboxrecorder.h"

#include "platform/ui/messagebox.h"

namespace testing_support {

MessageBoxRecorder::MessageBoxRecorder() {
  platform::setMessageBoxHandler([this](const std::string& text, const std::string& caption) {
    std::lock_guard<std::mutex> lock(mutex_);
    boxes_.push_back({text, caption});
  });
}

MessageBoxRecorder::~MessageBoxRecorder() { platform::setMessageBoxHandler({}); }

std::vector<RecordedBox> MessageBoxRecorder::boxes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return boxes_;
}

std::vector<std::string> MessageBoxRecorder::texts() const {
  std::vector<std::string> texts;
  for (const RecordedBox& box : boxes()) texts.push_back(box.text);
  return texts;
}

}  // namespace testing_support
