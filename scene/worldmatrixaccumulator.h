#pragma once
// Records, on every update traversal, the world-to-local matrix at a point of the
// scene graph, so that a camera can follow that point.

#include <osg/Group>
#include <osg/Matrixd>
#include <osg/Node>
#include <osg/NodeCallback>

// Update callback of the tracking node: keeps the world-to-local matrix of the node
// path on which the update traversal last reached it.
struct updateAccumlatedMatrix : public osg::NodeCallback {
  void operator()(osg::Node* node, osg::NodeVisitor* nv) override;
  osg::Matrixd matrix;  // identity until the first update traversal
};

class worldMatrixAccumulator {
 public:
  worldMatrixAccumulator();
  ~worldMatrixAccumulator();
  worldMatrixAccumulator(const worldMatrixAccumulator&) = delete;
  worldMatrixAccumulator& operator=(const worldMatrixAccumulator&) = delete;

  // Hangs the tracking node under group; the matrix then follows the group's
  // placement in the world from the next update traversal on. Always true.
  bool attach(osg::Group* group);

  // The inverse of the placement in the world of the group the tracking node hangs
  // under, as of the last update traversal; identity before the first one.
  osg::Matrixd getMatrix() const;

  // An empty node, there only to be visited. The accumulator holds a counted
  // reference to it, so the matrix stays readable even after the graph it was
  // attached to has gone.
  osg::Node* trackingNode;
  updateAccumlatedMatrix* updateCallback;  // owned by trackingNode
};
