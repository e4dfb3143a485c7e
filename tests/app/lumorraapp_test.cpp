// How the application object runs the dialog: the operator can still answer a box
// that a worker thread shows while the dialog runs.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "app/guimessagebox.h"
#include "app/lumorraapp.h"
#include "app/lumorradlg.h"
#include "platform/ui/messagebox.h"
#include "tests/app/qtapplication.h"

namespace {

using namespace std::chrono_literals;

using apptest::openBox;

TEST(RunningTheDialog, AWorkersBoxTakesTheOperatorsClickWhileTheDialogRuns) {
  auto boxes = std::make_unique<GuiMessageBoxes>();
  CLumorraDlg dialog;
  std::atomic<bool> returned{false};
  std::thread worker;
  bool clicked = false;

  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (!worker.joinable()) {
      worker = std::thread([&] {
        platform::showMessageBox("Unable to join TENA Execution", "Error!");
        returned = true;
      });
      return;
    }
    if (returned) {
      poll.stop();
      dialog.done(QDialog::Accepted);
      return;
    }
    QMessageBox* box = openBox();
    if (box == nullptr || clicked || box->windowHandle() == nullptr) return;
    // A click through the window system, which drops input to windows that a modal
    // window blocks.
    QAbstractButton* ok = box->button(QMessageBox::Ok);
    const QPoint inWindow = ok->mapTo(box, ok->rect().center());
    QTest::mouseClick(box->windowHandle(), Qt::LeftButton, Qt::NoModifier, inWindow);
    clicked = true;
  });
  QTimer giveUp;
  giveUp.setSingleShot(true);
  QObject::connect(&giveUp, &QTimer::timeout, [&] { dialog.done(QDialog::Rejected); });
  poll.start(50);
  giveUp.start(3000);

  const int result = CLumorraApp::runDialog(dialog);
  EXPECT_TRUE(clicked);
  EXPECT_TRUE(returned);
  EXPECT_EQ(result, QDialog::Accepted);
  // Lets the worker go should the click have been lost.
  boxes.reset();
  if (worker.joinable()) worker.join();
}

}  // namespace
