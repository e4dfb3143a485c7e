#include "platform/ui/messagebox.h"

#include <cstdio>
#include <memory>
#include <mutex>

namespace platform {
namespace {

std::mutex handlerMutex;
std::shared_ptr<const MessageBoxHandler> currentHandler;

std::shared_ptr<const MessageBoxHandler> handlerInUse() {
  std::lock_guard<std::mutex> lock(handlerMutex);
  return currentHandler;
}

}  // namespace

void writeMessageBoxToStderr(const std::string& text, const std::string& caption) {
  // One write, so that boxes from two threads never interleave.
  const std::string box = "[" + caption + "]\n" + text + "\n";
  std::fwrite(box.data(), 1, box.size(), stderr);
  std::fflush(stderr);
}

void showMessageBox(const std::string& text, const std::string& caption) {
  // The handler is held by a counted reference while it runs, so a box that stays
  // open while another handler is installed never loses the code it runs in.
  const auto handler = handlerInUse();
  if (handler && *handler) {
    (*handler)(text, caption);
  } else {
    writeMessageBoxToStderr(text, caption);
  }
}

void setMessageBoxHandler(MessageBoxHandler handler) {
  auto next = handler ? std::make_shared<const MessageBoxHandler>(std::move(handler)) : nullptr;
  std::lock_guard<std::mutex> lock(handlerMutex);
  currentHandler = std::move(next);
}

}  // namespace platform
