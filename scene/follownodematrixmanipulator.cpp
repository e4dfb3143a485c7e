/*
 * Copies a world-matrix accumulator's matrix on each frame and gives the view that matrix turned a
 * quarter turn about X. Until the first FRAME event the stored matrix is the identity.
 */
#include "scene/follownodematrixmanipulator.h"

#include <osg/Vec3f>

#include "scene/worldmatrixaccumulator.h"

namespace {

// The quarter turn, written to ten digits as the view has always used it.
constexpr double quarterTurnAboutX = -1.570796325;

}  // namespace

followNodeMatrixManipulator::followNodeMatrixManipulator(worldMatrixAccumulator* accumulator)
    : accumulator(accumulator), matrix(osg::Matrixd::identity()) {}

bool followNodeMatrixManipulator::handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter&) {
  if (ea.getEventType() == osgGA::GUIEventAdapter::FRAME) matrix = accumulator->getMatrix();
  return false;
}

void followNodeMatrixManipulator::setByMatrix(const osg::Matrixd& m) { matrix = m; }

void followNodeMatrixManipulator::setByInverseMatrix(const osg::Matrixd& m) { matrix = osg::Matrixd::inverse(m); }

osg::Matrixd followNodeMatrixManipulator::getMatrix() const { return matrix; }

osg::Matrixd followNodeMatrixManipulator::getInverseMatrix() const {
  // getMatrix returns the stored matrix without this turn, so the two getters are not inverses of
  // each other.
  return matrix * osg::Matrixd::rotate(quarterTurnAboutX, osg::Vec3f(1.0f, 0.0f, 0.0f));
}
