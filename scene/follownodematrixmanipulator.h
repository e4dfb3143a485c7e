#pragma once
// Camera manipulator that puts the view's eye on a node of the scene graph: the node's
// +Y axis is the viewing direction and its +Z axis is up on the screen.

#include <osg/Matrixd>
#include <osgGA/CameraManipulator>
#include <osgGA/GUIActionAdapter>
#include <osgGA/GUIEventAdapter>

class worldMatrixAccumulator;

class followNodeMatrixManipulator : public osgGA::CameraManipulator {
 public:
  // The accumulator is not owned and must outlive the manipulator.
  explicit followNodeMatrixManipulator(worldMatrixAccumulator* accumulator);

  // Takes the accumulator's matrix on every FRAME event. Never consumes an event.
  bool handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa) override;
  using osgGA::CameraManipulator::handle;

  void setByMatrix(const osg::Matrixd& m) override;
  void setByInverseMatrix(const osg::Matrixd& m) override;
  // The followed node's world-to-local matrix as last taken.
  osg::Matrixd getMatrix() const override;
  // The view matrix: the world-to-local matrix turned a quarter turn about X.
  osg::Matrixd getInverseMatrix() const override;

 protected:
  ~followNodeMatrixManipulator() override = default;

 private:
  worldMatrixAccumulator* accumulator;
  osg::Matrixd matrix;
};
