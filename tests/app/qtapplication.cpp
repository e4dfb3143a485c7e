/*
 * One QApplication, built by a gtest global environment before the first test and destroyed after
 * the last, serves every test in the program; the helpers poll a condition while pumping its event
 * loop, so timers, queued calls and painting reach the widgets under test.
 */
#include "tests/app/qtapplication.h"

#include <gtest/gtest.h>

#include <QThread>
#include <cstdlib>
#include <memory>

namespace apptest {
namespace {

class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // Sets offscreen only when the variable is unset, so a platform the caller chose wins.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) qputenv("QT_QPA_PLATFORM", "offscreen");
    // These are static because QApplication keeps a reference to argc and uses argv for its whole
    // life, which lasts beyond SetUp.
    static int argc = 1;
    static char name[] = "lumorra-app-tests";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<QApplication>(argc, argv);
  }
  void TearDown() override { app_.reset(); }

 private:
  std::unique_ptr<QApplication> app_;
};

[[maybe_unused]] const auto* const environment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // The condition is checked before any pumping, so one that already holds returns at once. Each
  // round pumps for up to 5 ms and sleeps 2 ms, so the deadline can be overshot by about one
  // round.
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(2);
  }
  return true;
}

void spin(std::chrono::milliseconds time) {
  waitUntil([] { return false; }, time);
}

QMessageBox* openBox() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* box = qobject_cast<QMessageBox*>(w); box != nullptr && box->isVisible()) return box;
  }
  return nullptr;
}

}  // namespace apptest
