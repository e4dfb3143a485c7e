/*
 * Tests showMessageBox both ways. With an empty handler it writes the caption in brackets on one
 * line, then the text, to stderr. With a handler installed, every call goes to that handler, even
 * from another thread.
 */
#include "platform/ui/messagebox.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

TEST(MessageBox, WithoutGuiWritesCaptionLineThenTextToStderr) {
  platform::setMessageBoxHandler({});
  testing::internal::CaptureStderr();
  platform::showMessageBox("Couldn't load models, quitting.", "Error!");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[Error!]\nCouldn't load models, quitting.\n");
}

TEST(MessageBox, InstalledHandlerRecordsBoxesFromAnyThread) {
  std::vector<std::pair<std::string, std::string>> boxes;
  platform::setMessageBoxHandler([&](const std::string& text, const std::string& caption) {
    boxes.emplace_back(text, caption);
  });
  std::thread worker([] { platform::showMessageBox("Error in MultiCast Send!", "ERROR"); });
  worker.join();
  // Clear the handler before the lambda and its captured vector go out of scope, so later tests
  // fall back to stderr again.
  platform::setMessageBoxHandler({});
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].first, "Error in MultiCast Send!");
  EXPECT_EQ(boxes[0].second, "ERROR");
}

}  // namespace
