#include "scene/worldmatrixaccumulator.h"

// Placeholder until the accumulator is built.
void updateAccumlatedMatrix::operator()(osg::Node* node, osg::NodeVisitor* nv) { traverse(node, nv); }
worldMatrixAccumulator::worldMatrixAccumulator()
    : trackingNode(new osg::Node), updateCallback(new updateAccumlatedMatrix) {
  trackingNode->ref();
  trackingNode->setUpdateCallback(updateCallback);
}
bool worldMatrixAccumulator::attach(osg::Group* group) {
  group->addChild(trackingNode);
  return true;
}
osg::Matrixd worldMatrixAccumulator::getMatrix() const { return updateCallback->matrix; }
