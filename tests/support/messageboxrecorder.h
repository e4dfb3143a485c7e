#pragma once
// Records every message box instead of showing it, from whichever thread asks; the
// asking thread goes on at once, as after OK. Puts the standard-error form back when
// it goes.

#include <mutex>
#include <ostream>
#include <string>
#include <vector>

namespace testing_support {

struct RecordedBox {
  std::string text;
  std::string caption;
  bool operator==(const RecordedBox&) const = default;
};
inline void PrintTo(const RecordedBox& box, std::ostream* out) { *out << "[" << box.caption << "] " << box.text; }

class MessageBoxRecorder {
 public:
  MessageBoxRecorder();
  ~MessageBoxRecorder();
  MessageBoxRecorder(const MessageBoxRecorder&) = delete;
  MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;

  // Every box so far, in the order asked for.
  std::vector<RecordedBox> boxes() const;
  std::vector<std::string> texts() const;

 private:
  mutable std::mutex mutex_;
  std::vector<RecordedBox> boxes_;
};

}  // namespace testing_support
