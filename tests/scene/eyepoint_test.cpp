/*
 * Tests updateEyepoint, which works on the global sceneView and vehicleModel that the fixture
 * points at a fresh view and node. Each call zeroes the vehicle's node mask and installs a new
 * followNodeMatrixManipulator, releasing the one it replaces. On a frame event that manipulator
 * takes its matrix from eyeAccumulator.
 */
#include "scene/eyepoint.h"

#include <gtest/gtest.h>
#include <osg/PositionAttitudeTransform>
#include <osg/observer_ptr>
#include <osgUtil/UpdateVisitor>
#include <osgViewer/View>

#include "scene/follownodematrixmanipulator.h"
#include "scene/sceneobjects.h"
#include "scene/worldmatrixaccumulator.h"
#include "tests/support/noactions.h"

namespace {

using testing_support::NoActions;

class UpdateEyepoint : public testing::Test {
 protected:
  // The ref_ptr members own the objects; the globals only point at them.
  void SetUp() override {
    view = new osgViewer::View;
    vehicle = new osg::Node;
    sceneView = view.get();
    vehicleModel = vehicle.get();
  }
  // Cleared so no later code reaches view or node that the fixture is about to release.
  void TearDown() override {
    sceneView = nullptr;
    vehicleModel = nullptr;
  }

  osg::ref_ptr<osgViewer::View> view;
  osg::ref_ptr<osg::Node> vehicle;
};

TEST_F(UpdateEyepoint, InstallsAFreshFollowingManipulatorAndHidesTheVehicle) {
  updateEyepoint();
  EXPECT_EQ(vehicle->getNodeMask(), 0u);
  // observer_ptr holds no reference, so it turns invalid once the view drops the replaced
  // manipulator.
  osg::observer_ptr<osgGA::CameraManipulator> first = view->getCameraManipulator();
  ASSERT_NE(dynamic_cast<followNodeMatrixManipulator*>(first.get()), nullptr);

  // Restore all bits so the second call has to zero the mask again.
  vehicle->setNodeMask(~0u);
  updateEyepoint();
  EXPECT_EQ(vehicle->getNodeMask(), 0u);
  EXPECT_NE(dynamic_cast<followNodeMatrixManipulator*>(view->getCameraManipulator()), nullptr);
  EXPECT_FALSE(first.valid()) << "the replaced manipulator is still alive";
}

TEST_F(UpdateEyepoint, TheManipulatorFollowsTheEyeAccumulator) {
  osg::ref_ptr<osg::Group> root = new osg::Group;
  osg::ref_ptr<osg::PositionAttitudeTransform> mount = new osg::PositionAttitudeTransform;
  mount->setPosition(osg::Vec3d(0, 2, 5));
  mount->setAttitude(osg::Quat(-0.0349066, osg::Vec3d(1, 0, 0)));
  root->addChild(mount.get());
  eyeAccumulator->attach(mount.get());
  osgUtil::UpdateVisitor update;
  // The update traversal gives the accumulator the mount's offset and tilt before the manipulator
  // is installed.
  root->accept(update);

  updateEyepoint();
  osgGA::CameraManipulator* manipulator = view->getCameraManipulator();
  NoActions actions;
  osg::ref_ptr<osgGA::GUIEventAdapter> frame = new osgGA::GUIEventAdapter;
  frame->setEventType(osgGA::GUIEventAdapter::FRAME);
  // The FRAME event makes the manipulator take up the accumulator's matrix.
  manipulator->handle(*frame, actions);
  EXPECT_EQ(manipulator->getMatrix(), eyeAccumulator->getMatrix());
  // Rules out both matrices being identity, which would make the equality trivial.
  EXPECT_NE(manipulator->getMatrix(), osg::Matrixd::identity());
}

}  // namespace
