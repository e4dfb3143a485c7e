#include "scene/worldmatrixaccumulator.h"

#include <osg/NodeVisitor>
#include <osg/Transform>

void updateAccumlatedMatrix::operator()(osg::Node* node, osg::NodeVisitor* nv) {
  // The path ends at the tracking node, which adds no transform of its own, so this is
  // the inverse placement of the transform it hangs under. Cameras above it (the view's
  // own, or any render-to-texture camera) are not part of the world placement.
  matrix = osg::computeWorldToLocal(nv->getNodePath(), true);
  traverse(node, nv);
}

worldMatrixAccumulator::worldMatrixAccumulator()
    : trackingNode(new osg::Node), updateCallback(new updateAccumlatedMatrix) {
  trackingNode->ref();
  trackingNode->setUpdateCallback(updateCallback);
}

worldMatrixAccumulator::~worldMatrixAccumulator() { trackingNode->unref(); }

bool worldMatrixAccumulator::attach(osg::Group* group) {
  group->addChild(trackingNode);
  return true;
}

osg::Matrixd worldMatrixAccumulator::getMatrix() const { return updateCallback->matrix; }
