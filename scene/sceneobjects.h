#pragma once
// The process-wide scene objects shared by the scene thread and its per-frame steps.
// The scene graph owns the objects; these are plain pointers to them.

#include <osg/Node>
#include <osg/PositionAttitudeTransform>
#include <osgGA/TrackballManipulator>
#include <osgViewer/CompositeViewer>
#include <osgViewer/View>

class worldMatrixAccumulator;

extern osgViewer::CompositeViewer sceneViewer;
extern osgViewer::View* sceneView;
extern osgGA::TrackballManipulator* initialManipulator;
extern worldMatrixAccumulator* eyeAccumulator;
extern osg::PositionAttitudeTransform* vehicleTransform;
extern osg::PositionAttitudeTransform* eyeTransform;
extern osg::Node* vehicleModel;
extern osg::Node* terrainModel;
