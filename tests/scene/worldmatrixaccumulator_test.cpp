/*
 * Tests worldMatrixAccumulator, which attach() hooks under a given node by adding its trackingNode
 * as that node's only new child. Each update traversal then records the inverse of the node's
 * local-to-world placement, leaving cameras above it out. The matrix starts as exact identity and
 * changes only during an update traversal. It stays readable after the graph it was attached to is
 * destroyed.
 */
#include "scene/worldmatrixaccumulator.h"

#include <gtest/gtest.h>
#include <osg/Camera>
#include <osg/MatrixTransform>
#include <osg/PositionAttitudeTransform>
#include <osgUtil/UpdateVisitor>

namespace {

::testing::AssertionResult isIdentity(const osg::Matrixd& m, double tolerance = 1e-9) {
  // Checks all 16 elements against the identity and reports the first one off by more than
  // tolerance; a tolerance of 0.0 demands an exact identity.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      if (std::abs(m(r, c) - (r == c ? 1.0 : 0.0)) > tolerance)
        return ::testing::AssertionFailure() << "element (" << r << ", " << c << ") is " << m(r, c);
  return ::testing::AssertionSuccess();
}

// The accumulator records its matrix only while an update visitor passes its tracking node, so
// tests call this after each change they want seen.
void runUpdateTraversal(osg::Node& root) {
  osgUtil::UpdateVisitor update;
  root.accept(update);
}

// root -> translate -> turned and placed vehicle -> tilted mount (where the tracker hangs)
struct TransformChain {
  TransformChain() {
    root = new osg::Group;
    auto* shift = new osg::MatrixTransform(osg::Matrixd::translate(100, -50, 3));
    auto* vehicle = new osg::PositionAttitudeTransform;
    vehicle->setPosition(osg::Vec3d(7, 8, 9));
    // Three angle-axis rotations (0.4 rad about z, -0.1 about y, 0.2 about x) give an attitude
    // with no zero terms, so a wrong order or a missing inverse shows in the product.
    vehicle->setAttitude(osg::Quat(0.4, osg::Vec3d(0, 0, 1), -0.1, osg::Vec3d(0, 1, 0), 0.2, osg::Vec3d(1, 0, 0)));
    mount = new osg::PositionAttitudeTransform;
    mount->setPosition(osg::Vec3d(0, 2, 5));
    // -0.0349066 rad is about -2 degrees, a small tilt about x on top of the vehicle's attitude.
    mount->setAttitude(osg::Quat(-0.0349066, osg::Vec3d(1, 0, 0)));
    root->addChild(shift);
    shift->addChild(vehicle);
    vehicle->addChild(mount.get());
  }
  // The mount has a single parent, so the first parental path is its only one; computeLocalToWorld
  // skips cameras on that path by default.
  osg::Matrixd mountPlacement() const { return osg::computeLocalToWorld(mount->getParentalNodePaths().front()); }

  osg::ref_ptr<osg::Group> root;
  osg::ref_ptr<osg::PositionAttitudeTransform> mount;
};

TEST(WorldMatrixAccumulator, IdentityUntilTheFirstUpdateTraversal) {
  worldMatrixAccumulator never;
  // Exact identity: an accumulator never traversed holds its initial matrix.
  EXPECT_TRUE(isIdentity(never.getMatrix(), 0.0));

  TransformChain chain;
  worldMatrixAccumulator attached;
  EXPECT_TRUE(attached.attach(chain.mount.get()));
  EXPECT_TRUE(isIdentity(attached.getMatrix(), 0.0));
  // attach adds exactly one child, and it is the tracking node that the update visitor will reach.
  EXPECT_EQ(chain.mount->getNumChildren(), 1u);
  EXPECT_EQ(chain.mount->getChild(0), attached.trackingNode);
}

TEST(WorldMatrixAccumulator, RecordsTheInverseOfThePlacementAboveTheTracker) {
  TransformChain chain;
  worldMatrixAccumulator accumulator;
  accumulator.attach(chain.mount.get());
  runUpdateTraversal(*chain.root);
  // Rules out an identity result passing the next check trivially.
  EXPECT_FALSE(isIdentity(accumulator.getMatrix()));
  // OSG multiplies row vectors, so placement times its inverse must give the identity in this
  // order.
  EXPECT_TRUE(isIdentity(chain.mountPlacement() * accumulator.getMatrix()));
}

TEST(WorldMatrixAccumulator, ShowsChangesOnlyAfterTheNextUpdateTraversal) {
  TransformChain chain;
  worldMatrixAccumulator accumulator;
  accumulator.attach(chain.mount.get());
  runUpdateTraversal(*chain.root);
  const osg::Matrixd before = accumulator.getMatrix();

  // Moving the mount alone must not touch the recorded matrix until the next traversal.
  chain.mount->setPosition(osg::Vec3d(1, 1, 1));
  EXPECT_EQ(accumulator.getMatrix(), before);
  runUpdateTraversal(*chain.root);
  EXPECT_TRUE(isIdentity(chain.mountPlacement() * accumulator.getMatrix()));
}

TEST(WorldMatrixAccumulator, CamerasAboveTheTransformsAreIgnored) {
  TransformChain chain;
  osg::ref_ptr<osg::Camera> camera = new osg::Camera;
  // A 1000-unit view translation would break the identity check if the accumulator folded the
  // camera in.
  camera->setViewMatrix(osg::Matrixd::translate(0, 0, -1000));
  camera->addChild(chain.root.get());
  worldMatrixAccumulator accumulator;
  accumulator.attach(chain.mount.get());
  runUpdateTraversal(*camera);
  EXPECT_TRUE(isIdentity(chain.mountPlacement() * accumulator.getMatrix()));
}

TEST(WorldMatrixAccumulator, MatrixStaysReadableAfterTheGraphIsGone) {
  worldMatrixAccumulator accumulator;
  osg::Matrixd recorded;
  {
    TransformChain chain;
    accumulator.attach(chain.mount.get());
    runUpdateTraversal(*chain.root);
    recorded = accumulator.getMatrix();
  }
  EXPECT_EQ(accumulator.getMatrix(), recorded);
}

}  // namespace
