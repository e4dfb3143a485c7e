#pragma once
// Records, on every update traversal, the world-to-local matrix at a point of the
// scene graph, so that a camera can follow that point.

#include <osg/Group>
#include <osg/Matrixd>
#include <osg/Node>
#include <osg/NodeCallback>

struct updateAccumlatedMatrix : public osg::NodeCallback {
  void operator()(osg::Node* node, osg::NodeVisitor* nv) override;
  osg::Matrixd matrix;
};

class worldMatrixAccumulator {
 public:
  worldMatrixAccumulator();
  bool attach(osg::Group* group);
  osg::Matrixd getMatrix() const;

  osg::Node* trackingNode;
  updateAccumlatedMatrix* updateCallback;
};
