#include "scene/sceneobjects.h"

#include "scene/worldmatrixaccumulator.h"

// Placeholder until the scene thread is built.
osgViewer::CompositeViewer sceneViewer;
osgViewer::View* sceneView = nullptr;
osgGA::TrackballManipulator* initialManipulator = new osgGA::TrackballManipulator;
worldMatrixAccumulator* eyeAccumulator = new worldMatrixAccumulator;
osg::PositionAttitudeTransform* vehicleTransform = nullptr;
osg::PositionAttitudeTransform* eyeTransform = nullptr;
osg::Node* vehicleModel = nullptr;
osg::Node* terrainModel = nullptr;
