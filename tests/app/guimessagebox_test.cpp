// The GUI form of the message box: shown on the GUI thread, one OK button, no owner,
// and the thread that asked waits until OK; the end of the program lets waiters go.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMessageBox>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "app/guimessagebox.h"
#include "platform/ui/messagebox.h"
#include "tests/app/qtapplication.h"
#include "tests/support/wait.h"

namespace {

using namespace std::chrono_literals;

using apptest::openBox;

TEST(GuiMessageBox, WorkerBoxAppearsOnTheGuiThreadAndTheWorkerWaitsForOk) {
  GuiMessageBoxes boxes;
  std::atomic<bool> returned{false};
  std::thread worker([&] {
    platform::showMessageBox("Unable to join TENA Execution", "Error!");
    returned = true;
  });

  QMessageBox* box = nullptr;
  ASSERT_TRUE(apptest::waitUntil([&] { return (box = openBox()) != nullptr; }, 2s));
  EXPECT_EQ(box->thread(), QApplication::instance()->thread());
  EXPECT_EQ(box->windowTitle(), "Error!");
  EXPECT_EQ(box->text(), "Unable to join TENA Execution");
  EXPECT_EQ(box->parentWidget(), nullptr);
  ASSERT_EQ(box->buttons().size(), 1);
  EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
  // The rest of the program stays usable while a worker's box is open.
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

  apptest::spin(300ms);
  EXPECT_FALSE(returned);
  box->button(QMessageBox::Ok)->click();
  ASSERT_TRUE(apptest::waitUntil([&] { return returned.load(); }, 2s));
  worker.join();
}

TEST(GuiMessageBox, BoxOnTheGuiThreadIsModalAndReturnsAfterOk) {
  GuiMessageBoxes boxes;
  QString title;
  QTimer::singleShot(50, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return;
    title = box->windowTitle();
    box->button(QMessageBox::Ok)->click();
  });
  platform::showMessageBox("Error in MultiCast Send!", "ERROR");
  EXPECT_EQ(title, "ERROR");
}

TEST(GuiMessageBox, EndingTheGuiFormReleasesWorkersWhoseBoxIsOpenOrNotYetShown) {
  auto boxes = std::make_unique<GuiMessageBoxes>();
  std::atomic<int> returned{0};
  std::thread shown([&] {
    platform::showMessageBox("first", "Error!");
    ++returned;
  });
  ASSERT_TRUE(apptest::waitUntil([] { return openBox() != nullptr; }, 2s));
  // The second request is queued while the GUI thread does not run its loop.
  std::thread queued([&] {
    platform::showMessageBox("second", "Error!");
    ++returned;
  });
  ASSERT_TRUE(testing_support::waitFor([&] { return boxes->queuedBoxes() == 1; }, 10s));
  EXPECT_EQ(returned, 0);

  testing::internal::CaptureStderr();
  boxes.reset();
  shown.join();
  queued.join();
  EXPECT_EQ(returned, 2);
  // The box that was never shown is not lost: it went to standard error.
  EXPECT_NE(testing::internal::GetCapturedStderr().find("[Error!]\nsecond\n"), std::string::npos);
  apptest::spin(50ms);
  EXPECT_EQ(openBox(), nullptr);

  // With the GUI form gone, boxes no longer wait for anyone.
  std::thread later([] { platform::showMessageBox("after", "Error!"); });
  later.join();
}

}  // namespace
