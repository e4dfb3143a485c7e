/*
 * Tests a camera manipulator driven by a worldMatrixAccumulator. On a FRAME event it copies the
 * accumulator's matrix, and it leaves every other event alone, returning false for all of them.
 * FollowedNode puts a posed PositionAttitudeTransform under a root group, attaches the accumulator
 * and runs one update traversal, so the accumulator is filled before any test reads it. The tests
 * then check the resulting view: the eye sits on the node, looks along its local +Y and has local
 * Z up. They also check that the setBy methods, and installing the manipulator on a view, keep the
 * matrix exactly as set.
 */
#include "scene/follownodematrixmanipulator.h"

#include <cmath>

#include <gtest/gtest.h>
#include <osg/PositionAttitudeTransform>
#include <osgUtil/UpdateVisitor>
#include <osgViewer/View>

#include "scene/worldmatrixaccumulator.h"
#include "tests/support/noactions.h"

namespace {

using testing_support::NoActions;

// The manipulator tests vary only the event type, so nothing else is set.
osg::ref_ptr<osgGA::GUIEventAdapter> event(osgGA::GUIEventAdapter::EventType type) {
  osg::ref_ptr<osgGA::GUIEventAdapter> ea = new osgGA::GUIEventAdapter;
  ea->setEventType(type);
  return ea;
}

::testing::AssertionResult near(const osg::Vec3d& actual, const osg::Vec3d& expected, double tolerance = 1e-7) {
  // Compares by Euclidean distance; on failure only the actual vector is printed, since the
  // expected one shows in the assertion's own text.
  if ((actual - expected).length() <= tolerance) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << actual.x() << ", " << actual.y() << ", " << actual.z() << ")";
}

// A placement for the followed node: somewhere off the origin, turned about Z and X.
struct FollowedNode {
  FollowedNode() {
    root = new osg::Group;
    node = new osg::PositionAttitudeTransform;
    node->setPosition(osg::Vec3d(30, -20, 4));
    // Three angle-axis pairs: 0.3 about X, 0 about Y, 1.1 about Z, so no view axis can line up
    // with a world axis by chance.
    node->setAttitude(osg::Quat(0.3, osg::Vec3d(1, 0, 0), 0, osg::Vec3d(0, 1, 0), 1.1, osg::Vec3d(0, 0, 1)));
    root->addChild(node.get());
    accumulator.attach(node.get());
    osgUtil::UpdateVisitor update;
    // This traversal is what brings the accumulator up to date with the node's placement before
    // the constructor returns.
    root->accept(update);
  }
  // getParentalNodePaths ends at the node itself, so the node's own position and attitude are
  // applied to the local point.
  osg::Vec3d toWorld(const osg::Vec3d& local) const { return local * osg::computeLocalToWorld(node->getParentalNodePaths().front()); }

  osg::ref_ptr<osg::Group> root;
  osg::ref_ptr<osg::PositionAttitudeTransform> node;
  worldMatrixAccumulator accumulator;
};

// Six non-frame types must each return false and leave the matrix at identity; FRAME also returns
// false but takes the accumulator's matrix.
TEST(FollowNodeMatrixManipulator, TakesTheMatrixOnFrameEventsOnlyAndConsumesNothing) {
  FollowedNode followed;
  osg::ref_ptr<followNodeMatrixManipulator> manipulator = new followNodeMatrixManipulator(&followed.accumulator);
  NoActions actions;
  for (auto type : {osgGA::GUIEventAdapter::KEYDOWN, osgGA::GUIEventAdapter::KEYUP, osgGA::GUIEventAdapter::PUSH,
                    osgGA::GUIEventAdapter::DRAG, osgGA::GUIEventAdapter::SCROLL, osgGA::GUIEventAdapter::RESIZE}) {
    EXPECT_FALSE(manipulator->handle(*event(type), actions));
    EXPECT_EQ(manipulator->getMatrix(), osg::Matrixd::identity());
  }
  EXPECT_FALSE(manipulator->handle(*event(osgGA::GUIEventAdapter::FRAME), actions));
  EXPECT_EQ(manipulator->getMatrix(), followed.accumulator.getMatrix());
  // Without this, the previous check would pass trivially if both matrices were still identity.
  EXPECT_NE(manipulator->getMatrix(), osg::Matrixd::identity());
}

TEST(FollowNodeMatrixManipulator, BeforeAnyUpdateTheViewLooksAlongYWithZUp) {
  worldMatrixAccumulator neverUpdated;
  osg::ref_ptr<followNodeMatrixManipulator> manipulator = new followNodeMatrixManipulator(&neverUpdated);
  NoActions actions;
  manipulator->handle(*event(osgGA::GUIEventAdapter::FRAME), actions);
  const osg::Matrixd view = manipulator->getInverseMatrix();
  // The quarter turn is written to ten digits, 1.8e-9 short of pi/2.
  EXPECT_TRUE(near(osg::Vec3d(0, 1, 0) * view, osg::Vec3d(0, 0, -1), 1e-8));
  EXPECT_TRUE(near(osg::Vec3d(0, 0, 1) * view, osg::Vec3d(0, 1, 0), 1e-8));
  EXPECT_TRUE(near(osg::Vec3d(1, 0, 0) * view, osg::Vec3d(1, 0, 0), 1e-8));
  // The 1e-16 tolerance tells that constant apart from pi/2: cos(pi/2) in double is about 6e-17,
  // cos(-1.570796325) about 1.8e-9.
  EXPECT_NEAR(view(1, 1), std::cos(-1.570796325), 1e-16);
}

TEST(FollowNodeMatrixManipulator, EyeSitsOnTheNodeLookingAlongItsY) {
  FollowedNode followed;
  osg::ref_ptr<followNodeMatrixManipulator> manipulator = new followNodeMatrixManipulator(&followed.accumulator);
  NoActions actions;
  manipulator->handle(*event(osgGA::GUIEventAdapter::FRAME), actions);
  const osg::Matrixd view = manipulator->getInverseMatrix();
  // In view space the node's origin is the eye, a point 10 ahead on local Y is at z = -10, local Z
  // becomes view Y and local X stays X.
  EXPECT_TRUE(near(followed.toWorld(osg::Vec3d(0, 0, 0)) * view, osg::Vec3d(0, 0, 0), 1e-6));
  EXPECT_TRUE(near(followed.toWorld(osg::Vec3d(0, 10, 0)) * view, osg::Vec3d(0, 0, -10), 1e-6));
  EXPECT_TRUE(near(followed.toWorld(osg::Vec3d(0, 10, 3)) * view, osg::Vec3d(0, 3, -10), 1e-6));
  EXPECT_TRUE(near(followed.toWorld(osg::Vec3d(2, 10, 0)) * view, osg::Vec3d(2, 0, -10), 1e-6));
}

TEST(FollowNodeMatrixManipulator, SetByMatrixAndSetByInverseMatrix) {
  worldMatrixAccumulator accumulator;
  osg::ref_ptr<followNodeMatrixManipulator> manipulator = new followNodeMatrixManipulator(&accumulator);
  const osg::Matrixd m = osg::Matrixd::rotate(0.7, osg::Vec3d(0, 1, 1)) * osg::Matrixd::translate(5, 6, 7);
  manipulator->setByMatrix(m);
  EXPECT_EQ(manipulator->getMatrix(), m);
  // The stored matrix becomes the inverse of the argument, so getMatrix returns inverse(m) rather
  // than m.
  manipulator->setByInverseMatrix(m);
  EXPECT_EQ(manipulator->getMatrix(), osg::Matrixd::inverse(m));
}

// The eyepoint update installs a fresh manipulator on every frame; installing it on a
// view with a scene must not move it to a home position of its own.
TEST(FollowNodeMatrixManipulator, InstallingOnAViewLeavesItsMatrixAlone) {
  FollowedNode followed;
  osg::ref_ptr<osgViewer::View> view = new osgViewer::View;
  view->setSceneData(followed.root.get());
  osg::ref_ptr<followNodeMatrixManipulator> manipulator = new followNodeMatrixManipulator(&followed.accumulator);
  const osg::Matrixd m = osg::Matrixd::translate(1, 2, 3);
  manipulator->setByMatrix(m);
  // View::setCameraManipulator by default hands the scene to the manipulator and sends it home;
  // the checks below show neither changed it.
  view->setCameraManipulator(manipulator.get());
  EXPECT_EQ(view->getCameraManipulator(), manipulator.get());
  EXPECT_EQ(manipulator->getMatrix(), m);
  EXPECT_EQ(manipulator->getNode(), nullptr);
}

}  // namespace
