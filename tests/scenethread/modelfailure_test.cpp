// Runs of the scene thread that end before a view exists, and the end of a process
// whose scene thread is held in a message box. None of them opens a window.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include <osg/GraphicsContext>
#include <osg/Notify>
#include <osgDB/Registry>

#include "config/sceneconfig.h"
#include "platform/concurrency/workerthreads.h"
#include "platform/ui/messagebox.h"
#include "scene/sceneobjects.h"
#include "scene/scenethread.h"
#include "stream/framecounter.h"
#include "tests/support/messageboxrecorder.h"
#include "tests/support/scenefixture.h"
#include "tests/support/workingdirectory.h"

namespace fs = std::filesystem;
using namespace scenetest;

namespace {

struct MissingModel {
  const char* name;
  bool writeVehicle;
  bool writeTerrain;
};

TEST(SceneThreadModelFailure, EachUnreadableModelGivesOneBoxAndNoWindowAndAllowsAnotherStart) {
  const osgDB::FilePathList libraryPaths = osgDB::Registry::instance()->getDataFilePathList();
  testing_support::MessageBoxRecorder recorded;
  std::size_t boxesBefore = 0;

  const MissingModel cases[] = {
      {"terrain missing", true, false},
      {"vehicle missing", false, true},
      {"both missing", false, false},
  };
  for (const MissingModel& missing : cases) {
    SCOPED_TRACE(missing.name);
    const fs::path directory = makeWorkDirectory("modelfailure");
    const fs::path modelsA = directory / "a";
    const fs::path modelsB = directory / "b";
    fs::create_directories(modelsA);
    fs::create_directories(modelsB);
    if (missing.writeVehicle) writeVehicle(modelsA / "vehicle.osgt");
    if (missing.writeTerrain) writeTerrain(modelsB / "terrain.osgt");
    writeSceneConfig(directory, {"terrain.osgt", "vehicle.osgt", {modelsA.string(), modelsB.string()}});

    testing_support::WorkingDirectory inside(directory);
    testing::internal::CaptureStderr();
    ASSERT_TRUE(startSceneGeneration()) << "a run that built no view must not block the next start";
    ASSERT_TRUE(waitForSceneGeneration(sceneRunTimeout));
    // The box names no file; the log names each model that failed and where it looked.
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Couldn't load models:"), std::string::npos) << log;
    EXPECT_EQ(log.find("vehicle model 'vehicle.osgt' not found") != std::string::npos, !missing.writeVehicle) << log;
    EXPECT_EQ(log.find("terrain model 'terrain.osgt' not found") != std::string::npos, !missing.writeTerrain) << log;
    std::string searched = "searched the working directory";
    for (const std::string& path : libraryPaths) searched += ", " + path;
    searched += ", " + modelsA.string() + ", " + modelsB.string() + "\n";
    EXPECT_NE(log.find(searched), std::string::npos) << log;

    const auto boxes = recorded.boxes();
    ASSERT_EQ(boxes.size(), boxesBefore + 1);
    EXPECT_EQ(boxes.back().text, "Couldn't load models, quitting.");
    EXPECT_EQ(boxes.back().caption, "Error!");
    boxesBefore = boxes.size();

    EXPECT_EQ(frameCounter, 0);
    EXPECT_EQ(sceneView, nullptr);
    EXPECT_EQ(sceneViewer.getNumViews(), 0u);
    EXPECT_TRUE(osg::GraphicsContext::getAllRegisteredGraphicsContexts().empty());
    EXPECT_EQ(vehicleModel, nullptr) << "the model was released with the failed run";
    EXPECT_EQ(terrainModel, nullptr);

    // Every run searches the library's own directories, then its configured ones;
    // directories of an earlier run do not pile up in front of them.
    osgDB::FilePathList expected = libraryPaths;
    expected.push_back(modelsA.string());
    expected.push_back(modelsB.string());
    EXPECT_EQ(osgDB::Registry::instance()->getDataFilePathList(), expected);
    EXPECT_EQ(dataFilePaths, expected);
  }
}

// A message box handler that holds the asking thread until released.
class HeldMessageBoxes {
 public:
  HeldMessageBoxes() {
    platform::setMessageBoxHandler([this](const std::string&, const std::string&) {
      std::unique_lock<std::mutex> lock(mutex_);
      ++shown_;
      changed_.notify_all();
      changed_.wait(lock, [this] { return released_; });
    });
  }
  ~HeldMessageBoxes() {
    release();
    platform::setMessageBoxHandler({});
  }
  bool waitUntilShown() {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, sceneRunTimeout, [this] { return shown_ > 0; });
  }
  void release() {
    std::lock_guard<std::mutex> lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int shown_ = 0;
  bool released_ = false;
};

TEST(SceneThreadModelFailure, StartIsRefusedWhileTheThreadRuns) {
  const fs::path directory = makeWorkDirectory("refused");
  writeSceneConfig(directory, {"terrain.osgt", "vehicle.osgt", {directory.string()}});
  testing_support::WorkingDirectory inside(directory);
  HeldMessageBoxes held;

  ASSERT_TRUE(startSceneGeneration());
  ASSERT_TRUE(held.waitUntilShown());
  EXPECT_TRUE(sceneGenerationRunning());
  EXPECT_FALSE(startSceneGeneration());
  EXPECT_FALSE(waitForSceneGeneration(std::chrono::milliseconds(100)));

  held.release();
  ASSERT_TRUE(waitForSceneGeneration(sceneRunTimeout));
  EXPECT_FALSE(sceneGenerationRunning());
  EXPECT_TRUE(startSceneGeneration());
  ASSERT_TRUE(waitForSceneGeneration(sceneRunTimeout));
}

// The operator has left a message box of the scene thread open and the process ends:
// the end waits a bounded time for the thread, then ends the process without
// destroying what the thread still uses.
TEST(SceneThreadShutdownDeathTest, ProcessEndsWhileTheSceneThreadIsHeldInAMessageBox) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const fs::path directory = makeWorkDirectory("heldatexit");
  writeSceneConfig(directory, {"terrain.osgt", "vehicle.osgt", {directory.string()}});
  EXPECT_EXIT(
      {
        fs::current_path(directory);
        HeldMessageBoxes& held = *new HeldMessageBoxes;  // never released: the box stays open
        platform::setWorkerStopLimit(std::chrono::milliseconds(300));
        if (!startSceneGeneration() || !held.waitUntilShown()) std::_Exit(3);
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
}

// The library writes notices to standard output; the death test sees standard error.
struct NotifyToStderr : osg::NotifyHandler {
  void notify(osg::NotifySeverity, const char* message) override { std::fputs(message, stderr); }
};

// No display to open the window on: the run goes on without a graphics context, the
// viewer finds nothing to render into and the loop never runs. The view exists, so
// the run still counts as the one of the process.
TEST(SceneThreadShutdownDeathTest, WithoutAGraphicsContextTheThreadEndsWithoutAFrame) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const fs::path directory = makeWorkDirectory("nocontext");
  writeTerrain(directory / "terrain.osgt");
  writeVehicle(directory / "vehicle.osgt");
  writeSceneConfig(directory, {"terrain.osgt", "vehicle.osgt", {directory.string()}});
  EXPECT_EXIT(
      {
        fs::current_path(directory);
        ::setenv("DISPLAY", ":9999", 1);
        osg::setNotifyLevel(osg::NOTICE);
        osg::setNotifyHandler(new NotifyToStderr);
        if (!startSceneGeneration() || !waitForSceneGeneration(sceneRunTimeout)) std::_Exit(3);
        if (frameCounter != 0 || sceneView == nullptr || sceneView->getCamera()->getGraphicsContext() != nullptr) {
          std::_Exit(4);
        }
        if (startSceneGeneration()) std::_Exit(5);
        std::exit(0);
      },
      testing::ExitedWithCode(0), testing::HasSubstr("\n  GraphicsWindow has not been created successfully.\n"));
}

}  // namespace
