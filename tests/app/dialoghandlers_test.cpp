// What the operator's buttons, keys and the refresh timer do. The handlers call the
// real thread functions, so each test runs in an empty working directory: there the
// middleware join fails at once (no config.txt), and its box goes to a recorder. The
// Resign test joins an execution manager of its own on loopback.

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "app/lumorradlg.h"
#include "middleware/middlewarethread.h"
#include "platform/ui/messagebox.h"
#include "scene/scenethread.h"
#include "state/emulatorstate.h"
#include "tests/app/qtapplication.h"
#include "tests/support/childprocess.h"
#include "tests/support/messageboxrecorder.h"
#include "tests/support/scenefixture.h"
#include "tests/support/workingdirectory.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class DialogHandlers : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(workDir_.isValid());
    inWorkDir_.emplace(workDir_.path().toStdString());
    sceneStopRequested = false;
    middlewareStopRequested = false;
    for (auto* field : {&EmulatorState.posX, &EmulatorState.posY, &EmulatorState.posZ,
                        &EmulatorState.yaw, &EmulatorState.roll, &EmulatorState.pitch}) {
      *field = 0.0;
    }
  }

  void TearDown() override {
    middlewareStopRequested = true;
    EXPECT_TRUE(waitForMiddlewareThreads(10s));
  }

  std::vector<testing_support::RecordedBox> boxes() const { return recorder_.boxes(); }

  static QLineEdit* edit(const CLumorraDlg& dialog, const char* id) {
    auto* e = dialog.findChild<QLineEdit*>(id);
    EXPECT_NE(e, nullptr) << id;
    return e;
  }

 private:
  QTemporaryDir workDir_;
  std::optional<testing_support::WorkingDirectory> inWorkDir_;
  testing_support::MessageBoxRecorder recorder_;
};

TEST_F(DialogHandlers, TimerShowsPositionAndAnglesInDegreesWithSixDecimals) {
  EmulatorState.posX = 12.25;
  EmulatorState.posY = -3.5;
  EmulatorState.posZ = 1000000.0;
  EmulatorState.yaw = 1.5707963267948966;  // 89.99999997945034 degrees
  EmulatorState.roll = 0.5;
  EmulatorState.pitch = -0.25;
  const std::pair<const char*, const char*> expected[] = {
      {"1004", "12.250000"}, {"1005", "-3.500000"}, {"1006", "1000000.000000"},
      {"1013", "90.000000"}, {"1010", "28.647890"}, {"1011", "-14.323945"},
  };
  CLumorraDlg dialog;
  dialog.show();
  ASSERT_TRUE(apptest::waitUntil([&] { return !edit(dialog, "1004")->text().isEmpty(); }, 1s));
  for (const auto& [id, text] : expected) {
    EXPECT_EQ(edit(dialog, id)->text(), text) << id;
  }
}

TEST_F(DialogHandlers, TimerOverwritesTypedTextWithinATick) {
  EmulatorState.posX = 12.25;
  CLumorraDlg dialog;
  dialog.show();
  QLineEdit* x = edit(dialog, "1004");
  ASSERT_TRUE(apptest::waitUntil([&] { return x->text() == "12.250000"; }, 1s));
  x->setFocus();
  QTest::keyClicks(x, "abc");
  ASSERT_TRUE(x->text().contains("abc"));
  // The next tick (every 100 ms) writes the value over it; the limit only leaves room
  // for a busy machine.
  EXPECT_TRUE(apptest::waitUntil([&] { return x->text() == "12.250000"; }, 5s)) << x->text().toStdString();
}

TEST_F(DialogHandlers, JoinShowsJoinedTenaAfterOneSecondAlsoWhenTheJoinFails) {
  CLumorraDlg dialog;
  dialog.show();
  auto* pane0 = dialog.findChild<QLabel*>("108");
  ASSERT_NE(pane0, nullptr);
  const auto pressed = Clock::now();
  dialog.findChild<QPushButton*>("1001")->click();
  EXPECT_GE(Clock::now() - pressed, 1000ms);
  EXPECT_EQ(pane0->text(), "Joined TENA");

  // The failed join reported itself from the middleware thread.
  ASSERT_TRUE(waitForMiddlewareThreads(10s));
  const auto shown = boxes();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "Unable to join TENA Execution");
  EXPECT_EQ(shown[0].caption, "Error!");
}

// Watches, from another thread, when both stop flags are first seen set.
class StopFlagWatch {
 public:
  StopFlagWatch()
      : thread_([this] {
          while (!quit_) {
            if (sceneStopRequested && middlewareStopRequested) {
              seen_ = Clock::now();
              set_ = true;
              return;
            }
            std::this_thread::sleep_for(1ms);
          }
        }) {}
  ~StopFlagWatch() {
    quit_ = true;
    thread_.join();
  }
  bool set() const { return set_; }
  Clock::time_point seen() const { return seen_; }

 private:
  std::atomic<bool> quit_{false};
  std::atomic<bool> set_{false};
  Clock::time_point seen_{};
  std::thread thread_;
};

struct EndingCase {
  const char* name;
  void (*end)(CLumorraDlg&);
  int result;
};

const EndingCase kEndings[] = {
    {"EXIT", [](CLumorraDlg& d) { d.findChild<QPushButton*>("1")->click(); }, QDialog::Accepted},
    {"Escape", [](CLumorraDlg& d) { QTest::keyClick(&d, Qt::Key_Escape); }, QDialog::Rejected},
    {"close button", [](CLumorraDlg& d) { d.close(); }, QDialog::Rejected},
};

TEST_F(DialogHandlers, ExitEscapeAndCloseSetBothFlagsAndKeepTheDialogTwoSeconds) {
  for (const EndingCase& ending : kEndings) {
    SCOPED_TRACE(ending.name);
    sceneStopRequested = false;
    middlewareStopRequested = false;
    CLumorraDlg dialog;
    Clock::time_point finished{};
    QObject::connect(&dialog, &QDialog::finished, [&] { finished = Clock::now(); });
    dialog.show();
    apptest::spin(50ms);
    StopFlagWatch watch;
    const auto pressed = Clock::now();
    ending.end(dialog);
    ASSERT_TRUE(apptest::waitUntil([&] { return watch.set(); }, 1s));
    EXPECT_TRUE(sceneStopRequested);
    EXPECT_TRUE(middlewareStopRequested);
    ASSERT_NE(finished, Clock::time_point{});
    EXPECT_GE(finished - pressed, 2000ms);
    // The flags were set at the start of the pause, not at its end (the watcher may
    // see them late on a busy machine, hence the margin).
    EXPECT_LT(watch.seen(), finished - 1000ms);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), ending.result);
  }
}

TEST_F(DialogHandlers, StartSceneWaitsFiveSecondsWithTheButtonDisabledUntilTheSceneEnds) {
  if (sceneGenerationEnded()) GTEST_SKIP() << "a scene of this process has ended; run each test in its own process";
  // Model files that do not exist: the scene thread reports them and ends without
  // opening a window.
  std::FILE* file = std::fopen("Lumorraconfig.xml", "w");
  ASSERT_NE(file, nullptr);
  std::fputs("<VAVID><terrainfile>missing-terrain.osgb</terrainfile>"
             "<vehiclefile>missing-vehicle.osgb</vehiclefile>"
             "<multicast_address>127.0.0.1</multicast_address></VAVID>\n",
             file);
  std::fclose(file);

  CLumorraDlg dialog;
  dialog.show();
  auto* start = dialog.findChild<QPushButton*>("1000");
  // The box arrives while the dialog sleeps; the recorder lets the thread end at once.
  const auto pressed = Clock::now();
  start->click();
  EXPECT_GE(Clock::now() - pressed, 5000ms);
  EXPECT_FALSE(start->isEnabled());
  EXPECT_TRUE(waitForSceneGeneration(10s));
  EXPECT_TRUE(apptest::waitUntil([&] { return start->isEnabled(); }, 1s));
  const auto shown = boxes();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "Couldn't load models, quitting.");
  EXPECT_EQ(shown[0].caption, "Error!");
}

// An execution on loopback with one emulated vehicle, and a config.txt that joins it.
class DialogWithExecution : public DialogHandlers {
 protected:
  void SetUp() override {
    DialogHandlers::SetUp();
    const std::string endpoint = "iiop://127.0.0.1:23060";
    std::ofstream("config.txt") << "TENA.ORBdefaultInitRef=" << endpoint
                                << "\nTENA.executionName=dialog\nTENA.sessionName=operator\n";
    const std::filesystem::path here = std::filesystem::current_path();
    manager_.emplace(std::vector<std::string>{EXECUTION_MANAGER_PATH, "--endpoint", endpoint, "--execution", "dialog",
                                              "--seconds", "120"},
                     here, here / "manager.out", here / "manager.err");
    ASSERT_TRUE(testing_support::waitForText(here / "manager.out", "Serving execution", 20s))
        << testing_support::readWholeFile(here / "manager.err");
    emulator_.emplace(std::vector<std::string>{QUILL_EMULATOR_PATH, "--endpoint", endpoint, "--execution", "dialog",
                                               "--quiet", "--seconds", "120", "--path", "line", "--speed", "0",
                                               "--start-x", "42"},
                      here, here / "emulator.out", here / "emulator.err");
    ASSERT_TRUE(testing_support::waitForText(here / "emulator.out", "Publishing object", 20s))
        << testing_support::readWholeFile(here / "emulator.err");
  }
  void TearDown() override {
    DialogHandlers::TearDown();  // the threads leave the execution before its manager goes
    emulator_.reset();
    manager_.reset();
  }

 private:
  std::optional<testing_support::ChildProcess> manager_;
  std::optional<testing_support::ChildProcess> emulator_;
};

TEST_F(DialogWithExecution, ResignEndsTheJoinedThreadAndAnotherJoinJoinsAgain) {
  CLumorraDlg dialog;
  dialog.show();
  auto* x = edit(dialog, "1004");
  dialog.findChild<QPushButton*>("1001")->click();
  // Joined and polling: the vehicle's position reaches the dialog.
  ASSERT_TRUE(apptest::waitUntil([&] { return x->text() == "42.000000"; }, 30s)) << x->text().toStdString();
  EXPECT_FALSE(waitForMiddlewareThreads(0ms)) << "the joined thread runs";

  dialog.findChild<QPushButton*>("1002")->click();
  EXPECT_TRUE(waitForMiddlewareThreads(10s)) << "Resign ended the thread";
  EXPECT_FALSE(middlewareStopRequested);  // resigning is not EXIT

  // A later Join polls again: a position cleared meanwhile comes back.
  EmulatorState.posX = 0.0;
  ASSERT_TRUE(apptest::waitUntil([&] { return x->text() == "0.000000"; }, 5s));
  dialog.findChild<QPushButton*>("1001")->click();
  EXPECT_TRUE(apptest::waitUntil([&] { return x->text() == "42.000000"; }, 30s)) << x->text().toStdString();
  EXPECT_TRUE(boxes().empty());
}

// Sets an environment variable for its lifetime.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const char* value) : name_(name) {
    if (const char* previous = std::getenv(name)) previous_ = previous;
    ::setenv(name, value, 1);
  }
  ~ScopedEnvironment() {
    if (previous_) {
      ::setenv(name_, previous_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  const char* name_;
  std::optional<std::string> previous_;
};

// The scene is built once per process: after its window has been closed no start can
// succeed, so the button stays disabled and the second status pane says why. Without
// a display to open the window on, the scene thread builds its view and ends just as
// when the operator closes the window.
TEST_F(DialogHandlers, AfterTheSceneHasEndedStartStaysDisabledAndTheStatusBarSaysSo) {
  if (sceneGenerationEnded()) GTEST_SKIP() << "a scene of this process has ended; run each test in its own process";
  const std::filesystem::path here = std::filesystem::current_path();
  scenetest::writeTerrain(here / "terrain.osgt");
  scenetest::writeVehicle(here / "vehicle.osgt");
  scenetest::writeSceneConfig(here, {"terrain.osgt", "vehicle.osgt", {here.string()}});
  const ScopedEnvironment noDisplay("DISPLAY", ":9999");

  CLumorraDlg dialog;
  dialog.show();
  auto* start = dialog.findChild<QPushButton*>("1000");
  auto* pane0 = dialog.findChild<QLabel*>("108");
  auto* pane1 = dialog.findChild<QLabel*>("109");
  ASSERT_NE(pane0, nullptr);
  ASSERT_NE(pane1, nullptr);
  ASSERT_TRUE(apptest::waitUntil([&] { return !edit(dialog, "1004")->text().isEmpty(); }, 1s));
  EXPECT_TRUE(start->isEnabled());
  EXPECT_FALSE(pane1->text().contains("Scene ended"));

  // What the button does, without its five-second pause.
  ASSERT_TRUE(startSceneGeneration());
  ASSERT_TRUE(waitForSceneGeneration(scenetest::sceneRunTimeout));
  ASSERT_TRUE(sceneGenerationEnded());

  // The pane and the button change in the same tick.
  EXPECT_TRUE(apptest::waitUntil([&] { return pane1->text().contains("; Scene ended"); }, 2s))
      << pane1->text().toStdString();
  EXPECT_FALSE(start->isEnabled());
  EXPECT_TRUE(pane0->text().isEmpty());
  EXPECT_TRUE(boxes().empty());
}

}  // namespace
