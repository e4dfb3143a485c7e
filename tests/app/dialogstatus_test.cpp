// What the dialog tells the operator besides "Joined TENA": "Join TENA" is pressable only
// while no middleware thread runs, the second status pane says where the middleware
// stands, and problems in the configuration files show there as soon as the dialog
// opens, without a box. Each test works in an empty working directory of its own; the
// middleware's execution manager runs in the test process, on loopback.

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "app/lumorradlg.h"
#include "middleware/middlewarestatus.h"
#include "middleware/middlewarethread.h"
#include "platform/tena/executionmanager.h"
#include "platform/tena/middleware.h"
#include "platform/tena/quillemulator.h"
#include "platform/ui/messagebox.h"
#include "tests/app/qtapplication.h"

namespace {

using namespace std::chrono_literals;

// Message boxes that stay open, as the real ones do, until the test presses OK.
class HeldBoxes {
 public:
  // Each box appends itself, takes its 1-based number, wakes any waiter and then blocks its
  // calling thread until dismissed_ reaches that number. A middleware thread that raises a box
  // therefore keeps running until the test releases it.
  HeldBoxes() {
    platform::setMessageBoxHandler([this](const std::string& text, const std::string& caption) {
      std::unique_lock lock(mutex_);
      shown_.emplace_back(text, caption);
      const std::size_t mine = shown_.size();
      changed_.notify_all();
      // wait() drops the mutex while blocked, so shown() and dismissAll() can run from the test
      // thread.
      changed_.wait(lock, [&] { return dismissed_ >= mine; });
    });
  }
  // Boxes are released before the handler is cleared, so that no thread stays blocked in a handler
  // that refers to this object.
  ~HeldBoxes() {
    dismissAll();
    platform::setMessageBoxHandler({});
  }
  HeldBoxes(const HeldBoxes&) = delete;
  HeldBoxes& operator=(const HeldBoxes&) = delete;

  std::vector<std::pair<std::string, std::string>> shown() {
    std::lock_guard lock(mutex_);
    return shown_;
  }
  // Adding 1000 to the current count releases every box shown so far and any that arrive later as
  // well. Example: with 1 box shown, dismissed_ becomes 1001, so a second box (number 2) returns
  // at once.
  void dismissAll() {
    std::lock_guard lock(mutex_);
    dismissed_ = shown_.size() + 1000;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::pair<std::string, std::string>> shown_;
  // Box number n returns once dismissed_ >= n.
  std::size_t dismissed_ = 0;
};

class DialogStatus : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(workDir_.isValid());
    previousDir_ = std::filesystem::current_path();
    // The working directory is process-wide. The dialog and the middleware thread then find
    // config.txt and Lumorraconfig.xml in this empty directory, and only if a test writes them
    // there.
    std::filesystem::current_path(workDir_.path().toStdString());
    middlewareStopRequested = false;
    // Clears the status that an earlier test's thread left, so the second pane starts fresh.
    setMiddlewareStatus({});
  }
  // The boxes must be released before stopping, since a thread held in a box cannot end. The
  // directory is restored after the threads are gone, and before QTemporaryDir removes it.
  void TearDown() override {
    boxes_.dismissAll();
    middlewareStopRequested = true;
    EXPECT_TRUE(waitForMiddlewareThreads(10s));
    std::filesystem::current_path(previousDir_);
  }

  static void write(const std::string& name, const std::string& text) { std::ofstream(name) << text; }

  static QLabel* pane(const CLumorraDlg& dialog, const char* id) {
    auto* label = dialog.findChild<QLabel*>(id);
    EXPECT_NE(label, nullptr) << id;
    return label;
  }
  static QPushButton* joinButton(const CLumorraDlg& dialog) { return dialog.findChild<QPushButton*>("1001"); }
  static QPushButton* resignButton(const CLumorraDlg& dialog) { return dialog.findChild<QPushButton*>("1002"); }

  HeldBoxes boxes_;

 private:
  QTemporaryDir workDir_;
  std::filesystem::path previousDir_;
};

// A valid scene config whose model names match the empty files that DialogStartup writes.
const char* const kGoodScene =
    "<VAVID><terrainfile>terrain.osgt</terrainfile><vehiclefile>vehicle.osgt</vehiclefile>"
    "<multicast_address>127.0.0.1</multicast_address></VAVID>";

std::string configFor(int port) {
  return "TENA.ORBdefaultInitRef=iiop://127.0.0.1:" + std::to_string(port) +
         "\nTENA.executionName=alpha\nTENA.sessionName=dialog\n";
}

TEST_F(DialogStatus, JoinIsDisabledWhileTheThreadRunsAndEnabledAgainAfterAFailedJoin) {
  // No config.txt: the join fails at once, and its box holds the thread.
  CLumorraDlg dialog;
  dialog.show();
  QPushButton* join = joinButton(dialog);
  QLabel* pane1 = pane(dialog, "109");
  EXPECT_TRUE(join->isEnabled());

  join->click();
  // The button is disabled as soon as the click starts the thread, not on a later tick.
  EXPECT_FALSE(join->isEnabled());
  EXPECT_EQ(pane(dialog, "108")->text(), "Joined TENA") << "the first pane keeps its text";
  ASSERT_TRUE(apptest::waitUntil([&] { return boxes_.shown().size() == 1; }, 5s));
  EXPECT_EQ(boxes_.shown()[0], std::make_pair(std::string("Unable to join TENA Execution"), std::string("Error!")));
  EXPECT_TRUE(apptest::waitUntil([&] { return pane1->text().startsWith("Join failed: config.txt not found; "); }, 2s))
      << pane1->text().toStdString();

  // While the box is open the thread runs: more presses start nothing.
  apptest::spin(300ms);
  EXPECT_FALSE(join->isEnabled());
  // Calling the handler directly gets past the disabled button. The running thread still blocks a
  // second start, and only one box is seen afterwards.
  dialog.OnJoinTena();
  EXPECT_TRUE(middlewareThreadRunning());

  // Releasing the box lets the failed thread end, and the next tick enables Join again.
  boxes_.dismissAll();
  EXPECT_TRUE(apptest::waitUntil([&] { return join->isEnabled(); }, 5s));
  EXPECT_EQ(boxes_.shown().size(), 1u) << "one thread, one box";
}

TEST_F(DialogStatus, TheSecondPaneSaysJoinedWithExecutionAndEndpointThenResigned) {
  // Each test that starts a manager uses its own port.
  constexpr int kPort = 23208;
  write("config.txt", configFor(kPort));
  TENA::Middleware::ExecutionManager manager("iiop://127.0.0.1:" + std::to_string(kPort), "alpha");
  CLumorraDlg dialog;
  dialog.show();
  QLabel* pane1 = pane(dialog, "109");
  EXPECT_TRUE(pane1->text().startsWith("Not joined")) << pane1->text().toStdString();

  joinButton(dialog)->click();
  EXPECT_TRUE(apptest::waitUntil(
      [&] { return pane1->text().startsWith("Joined alpha at iiop://127.0.0.1:23208"); }, 5s))
      << pane1->text().toStdString();
  EXPECT_FALSE(joinButton(dialog)->isEnabled());

  resignButton(dialog)->click();
  EXPECT_TRUE(apptest::waitUntil([&] { return joinButton(dialog)->isEnabled(); }, 5s));
  EXPECT_TRUE(apptest::waitUntil([&] { return pane1->text().startsWith("Resigned from alpha"); }, 2s))
      << pane1->text().toStdString();
  EXPECT_TRUE(boxes_.shown().empty());
}

// With an object to follow, the pane says on the middleware's line whether it is there;
// the edits show that object's position, never a namesake's by prefix.
TEST_F(DialogStatus, TheSecondPaneSaysWhichObjectItFollowsAndWhenItIsMissing) {
  constexpr int kPort = 23209;
  const std::string endpoint = "iiop://127.0.0.1:" + std::to_string(kPort);
  write("config.txt", configFor(kPort) + "Lumorra.followObject=Quill2\nLumorra.pollingTrace=off\n");
  TENA::Middleware::ExecutionManager manager(endpoint, "alpha");
  // The strings own the characters, and argv points into them with a null terminator after the six
  // entries, as a main() argv would.
  std::string options[6] = {"-ORBdefaultInitRef", endpoint, "-executionName", "alpha", "-sessionName", "emulator"};
  char* argv[7] = {options[0].data(), options[1].data(), options[2].data(), options[3].data(),
                   options[4].data(), options[5].data(), nullptr};
  int argc = 6;
  // A second participant in this process joins the same execution as session "emulator" and
  // publishes the objects that the dialog follows.
  auto execution = TENA::Middleware::init(TENA::Middleware::Configuration(argc, argv, "", ""))->joinExecution("alpha");
  auto session = execution->createSession("emulator");
  CLumorraDlg dialog;
  dialog.show();
  QLabel* pane1 = pane(dialog, "109");
  QLineEdit* xEdit = dialog.findChild<QLineEdit*>("1004");
  ASSERT_NE(xEdit, nullptr);

  joinButton(dialog)->click();
  const QString joined = "Joined alpha at " + QString::fromStdString(endpoint);
  EXPECT_TRUE(apptest::waitUntil([&] { return pane1->text().startsWith(joined + "; Quill2 not in the execution"); }, 5s))
      << pane1->text().toStdString();

  // The returned servant keeps the object published while it is alive. Only posX is set, so the x
  // edit shows which object is followed.
  auto publish = [&](const char* name, double x) {
    Brevik::QuillEmulator::PublicationStateValues v;
    v.posX = x;
    return Brevik::QuillEmulator::createServant(*session, name, v);
  };
  auto quill1 = publish("Quill1", 1.0);
  auto quill2 = publish("Quill2", 2.0);
  auto quill10 = publish("Quill10", 10.0);
  EXPECT_TRUE(apptest::waitUntil([&] { return pane1->text().startsWith(joined + "; Following Quill2 (3 objects)"); }, 5s))
      << pane1->text().toStdString();
  // 2.000000 is Quill2's value, not that of Quill1 or Quill10.
  EXPECT_TRUE(apptest::waitUntil([&] { return xEdit->text() == "2.000000"; }, 2s)) << xEdit->text().toStdString();

  // Withdrawing the followed object brings back the missing note while the session stays joined.
  quill2->withdraw();
  EXPECT_TRUE(apptest::waitUntil([&] { return pane1->text().startsWith(joined + "; Quill2 not in the execution"); }, 5s))
      << pane1->text().toStdString();
  apptest::spin(300ms);
  EXPECT_EQ(xEdit->text(), "2.000000") << "the followed object's last values stay";

  resignButton(dialog)->click();
  EXPECT_TRUE(apptest::waitUntil([&] { return pane1->text().startsWith("Resigned from alpha"); }, 5s));
  EXPECT_FALSE(pane1->text().contains("Quill2")) << pane1->text().toStdString();
  EXPECT_TRUE(boxes_.shown().empty());
}

// Problems found at start-up, in the pane at once and without a box; the dialog (and
// so the process) goes on even where the scene thread would end it.
struct StartupCase {
  const char* name;
  const char* scene;   // Lumorraconfig.xml, nullptr for none
  // When false, no config.txt is written, so that file is reported as missing.
  bool config;         // a good config.txt
  std::string notes;   // the second pane right after construction
};

// Lets gtest name a failing case by its name instead of dumping the struct's bytes.
void PrintTo(const StartupCase& c, std::ostream* out) { *out << c.name; }

class DialogStartup : public DialogStatus, public ::testing::WithParamInterface<StartupCase> {};

TEST_P(DialogStartup, ShowsConfigurationProblemsAtOnceWithoutABox) {
  const StartupCase& c = GetParam();
  if (c.scene != nullptr) write("Lumorraconfig.xml", c.scene);
  if (c.config) write("config.txt", configFor(23209));
  // Empty model files exist under the names that kGoodScene uses. Only a model named otherwise,
  // such as hills.osgt, is reported missing.
  write("terrain.osgt", "");
  write("vehicle.osgt", "");

  ::testing::internal::CaptureStderr();
  // Stderr is captured only around construction, so only problems found at start-up are counted.
  CLumorraDlg dialog;
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(pane(dialog, "109")->text().toStdString(), c.notes);
  EXPECT_TRUE(boxes_.shown().empty());
  EXPECT_TRUE(joinButton(dialog)->isEnabled());
  // Each problem once in the log as well.
  const std::string prefix = "Lumorra: configuration problem: ";
  std::size_t logged = 0;
  for (auto at = log.find(prefix); at != std::string::npos; at = log.find(prefix, at + 1)) ++logged;
  std::size_t notes = 0;
  // Each "; " in the expected notes separates one problem. "Ready" expects no log lines, and
  // NoFilesAtAll expects two.
  for (auto at = c.notes.find("; "); at != std::string::npos; at = c.notes.find("; ", at + 1)) ++notes;
  EXPECT_EQ(logged, notes) << log;
}

// The final lambda names each instance after its case, for example
// DialogStartup/Cases.NoFilesAtAll.
INSTANTIATE_TEST_SUITE_P(
    Cases, DialogStartup,
    ::testing::Values(
        StartupCase{"Ready", kGoodScene, true, "Not joined"},
        StartupCase{"NoFilesAtAll", nullptr, false, "Not joined; Lumorraconfig.xml not found; config.txt not found"},
        StartupCase{"SceneFileThatDoesNotParse", "<VAVID><terrainfile>t</VAVID>", true,
                    "Not joined; Lumorraconfig.xml: Warning: Unmatched end tag at line 1, column 30"},
        StartupCase{"MissingModelAndBadDestination",
                    "<VAVID><terrainfile>hills.osgt</terrainfile><vehiclefile>vehicle.osgt</vehiclefile>"
                    "<multicast_address>239.255.42.300</multicast_address></VAVID>",
                    true,
                    "Not joined; terrain model 'hills.osgt' not found in the working directory; "
                    "multicast_address '239.255.42.300' does not resolve to an IPv4 address"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
