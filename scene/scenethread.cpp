#include "scene/scenethread.h"

#include <iostream>
#include <mutex>
#include <string>
#include <type_traits>

#include <ace/Init_ACE.h>
#include <osg/GL>
#include <osg/Group>
#include <osg/Light>
#include <osg/LightSource>
#include <osg/Notify>
#include <osg/PositionAttitudeTransform>
#include <osg/Quat>
#include <osg/Timer>
#include <osg/ref_ptr>
#include <osgDB/Registry>

#include "preflight/modelsearch.h"
#include "config/sceneconfig.h"
#include "platform/concurrency/workerthreads.h"
#include "platform/trace/latencytrace.h"
#include "platform/ui/messagebox.h"
#include "scene/eyepoint.h"
#include "scene/sceneobjects.h"
#include "scene/sceneview.h"
#include "scene/terrainfollowing.h"
#include "scene/worldmatrixaccumulator.h"
#include "stream/framecounter.h"
#include "stream/snapimage.h"

platform::RelaxedAtomic<bool> sceneStopRequested{false};

double degreesToRadians(double x) { return x * 3.141592653589793 / 180.0; }

static_assert(std::is_same_v<osgDB::FilePathList, DataFilePathList>,
              "the configured search list is installed in the model library as it is");

namespace {

// The library's own search list as found by the first run. Later runs (after a run
// that could not read its models) start from it again, so that directories of an
// earlier configuration are not searched before the current ones.
osgDB::FilePathList libraryDataFilePaths;
bool libraryDataFilePathsTaken = false;

platform::WorkerThreads sceneThreads([] { sceneStopRequested = true; });

// Held while a start decides, so that two starts never both spawn.
std::mutex startMutex;

// Set once the thread has handed the viewer its view and the initial manipulator:
// from then on a second run would share the viewer and a released manipulator.
platform::RelaxedAtomic<bool> viewBuilt{false};

std::once_flag librarySingletonsMade;

// The box names no file; the log says which model failed and where it was looked for.
void logModelLoadFailure(bool vehicleLoaded, bool terrainLoaded) {
  std::string text = "Couldn't load models:";
  if (!vehicleLoaded) text += " " + describeModelProblem("vehicle", SceneConfig.vehicleFile, dataFilePaths) + ";";
  if (!terrainLoaded) text += " " + describeModelProblem("terrain", SceneConfig.terrainFile, dataFilePaths) + ";";
  std::cerr << text << " searched " << describeModelSearchPath(dataFilePaths) << std::endl;
}

void setUpLight(osg::Group* sceneRoot) {
  osg::Light* sceneLight = new osg::Light;
  sceneLight->setLightNum(0);
  sceneLight->setDiffuse(osg::Vec4(0.6f, 0.6f, 0.6f, 1.0f));
  sceneLight->setAmbient(osg::Vec4(0.5f, 0.5f, 0.5f, 1.0f));
  sceneLight->setSpecular(osg::Vec4(0.2f, 0.2f, 0.2f, 1.0f));
  // w = 0: a directional light shining down from +Z.
  sceneLight->setPosition(osg::Vec4(0.0f, 0.0f, 1000.0f, 0.0f));
  sceneLight->setDirection(osg::Vec3(0.0f, 0.0f, 0.0f));

  osg::LightSource* sceneLightSource = new osg::LightSource;
  sceneLightSource->setLight(sceneLight);
  sceneRoot->addChild(sceneLightSource);
}

osg::ref_ptr<osg::GraphicsContext::Traits> makeWindowTraits() {
  osg::ref_ptr<osg::GraphicsContext::Traits> traits = new osg::GraphicsContext::Traits;
  // A fresh traits object names display :0 whatever DISPLAY says; take the display
  // from the environment, then put the screen back to the first one.
  traits->readDISPLAY();
  traits->x = 500;
  traits->y = 30;
  traits->width = 512;
  traits->height = 256;
  traits->windowDecoration = true;
  traits->doubleBuffer = true;
  traits->sharedContext = nullptr;
  traits->screenNum = 0;
  return traits;
}

// The end of the process stops the scene thread before static objects are destroyed,
// but only those created before the first spawn outlive that guard. Create the
// library's singletons that the scene thread would otherwise create later.
void makeLibrarySingletons() {
  osgDB::Registry::instance();
  osg::DisplaySettings::instance();
  osg::Timer::instance();
  osg::GraphicsContext::getWindowingSystemInterface();
  osg::isNotifyEnabled(osg::INFO);
}

}  // namespace

void sceneThreadMain() {
  osg::ref_ptr<osg::Group> sceneRoot = new osg::Group;

  osgDB::Registry* registry = osgDB::Registry::instance();
  if (!libraryDataFilePathsTaken) {
    libraryDataFilePaths = registry->getDataFilePathList();
    libraryDataFilePathsTaken = true;
  }
  dataFilePaths = libraryDataFilePaths;
  if (!readSceneConfig()) return;  // the reader has told the operator why
  registry->setDataFilePathList(dataFilePaths);

  setUpLight(sceneRoot.get());

  osg::ref_ptr<osg::PositionAttitudeTransform> terrainTransform = new osg::PositionAttitudeTransform;

  buildKdTreesForLoadedModels();
  osg::ref_ptr<osg::Node> vehicle = loadModel(SceneConfig.vehicleFile);
  vehicleModel = vehicle.get();
  osg::ref_ptr<osg::Node> terrain = loadModel(SceneConfig.terrainFile);
  terrainModel = terrain.get();

  if (!vehicle.valid() || !terrain.valid()) {
    // The models are released when this function returns; nothing may point at them.
    vehicleModel = nullptr;
    terrainModel = nullptr;
    logModelLoadFailure(vehicle.valid(), terrain.valid());
    platform::showMessageBox("Couldn't load models, quitting.", "Error!");
    return;
  }

  osg::ref_ptr<osg::GraphicsContext::Traits> traits = makeWindowTraits();
  osg::ref_ptr<osg::GraphicsContext> context = osg::GraphicsContext::createGraphicsContext(traits.get());
  if (context.valid()) {
    osg::notify(osg::INFO) << "  GraphicsWindow has been created successfully." << std::endl;
    context->setClearColor(osg::Vec4(0.2f, 0.2f, 0.6f, 1.0f));
    context->setClearMask(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  } else {
    osg::notify(osg::NOTICE) << "  GraphicsWindow has not been created successfully." << std::endl;
  }

  viewBuilt = true;
  sceneView = addSceneView(sceneViewer, sceneRoot, context, initialManipulator, 0, 0, traits->width, traits->height);

  eyeTransform = new osg::PositionAttitudeTransform;
  eyeTransform->setPosition(osg::Vec3d(0.0, 2.0, 5.0));
  eyeTransform->setAttitude(osg::Quat(degreesToRadians(-2.0), osg::Vec3d(1.0, 0.0, 0.0),  //
                                      degreesToRadians(0.0), osg::Vec3d(0.0, 1.0, 0.0),   //
                                      degreesToRadians(0.0), osg::Vec3d(0.0, 0.0, 1.0)));

  sceneRoot->addChild(terrainTransform.get());
  terrainTransform->addChild(terrain.get());

  vehicleTransform = new osg::PositionAttitudeTransform;
  sceneRoot->addChild(vehicleTransform);
  vehicleTransform->addChild(eyeTransform);
  vehicleTransform->addChild(vehicle.get());

  eyeAccumulator->attach(eyeTransform);

  sceneViewer.realize();
  // Opening the window loaded the graphics driver, whose own static objects would be
  // destroyed at exit before a guard installed earlier runs, possibly while a frame is
  // being drawn. Guard once more, now that they exist.
  platform::endWorkerThreadsAtExit();

  sceneView->getCamera()->setClearColor(osg::Vec4(0.0f, 0.0f, 0.0f, 1.0f));
  terrainTransform->setPosition(osg::Vec3d(0.0, 0.0, 0.0));
  // The camera rides on the vehicle, so its own model would fill the picture.
  vehicleModel->setNodeMask(0);
  sceneView->getCamera()->setPostDrawCallback(new SnapImage);

  while (!sceneViewer.done()) {
    followTerrain();
    updateEyepoint();
    const bool lastFrame = sceneStopRequested;
    ++frameCounter;
    platform::trace::note(platform::trace::Moment::PassCounted, frameCounter);
    sceneViewer.frame();
    // The pass that sees the stop request still renders its frame, and the viewer
    // renders nothing once it is done: so done follows that frame instead of
    // preceding it.
    if (lastFrame) sceneViewer.setDone(true);
  }
  // The viewer draws in threads of its own, a frame behind the loop. Let them finish
  // the last frame and end, so that nothing draws once this thread has returned.
  sceneViewer.stopThreading();
}

bool startSceneGeneration() {
  std::lock_guard<std::mutex> lock(startMutex);
  if (sceneThreads.running() > 0 || viewBuilt) return false;
  ACE::init();
  std::call_once(librarySingletonsMade, makeLibrarySingletons);
  return sceneThreads.spawn(sceneThreadMain);
}

bool sceneGenerationRunning() { return sceneThreads.running() > 0; }

bool sceneGenerationEnded() { return viewBuilt && sceneThreads.running() == 0; }

bool waitForSceneGeneration(std::chrono::milliseconds timeout) { return sceneThreads.waitForAll(timeout); }

bool stopSceneGeneration(std::chrono::milliseconds timeout) {
  sceneStopRequested = true;
  return waitForSceneGeneration(timeout);
}
