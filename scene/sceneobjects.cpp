#include "scene/sceneobjects.h"

#include "scene/worldmatrixaccumulator.h"

// Created during static initialisation, before any thread starts. The scene thread is
// joined before these are destroyed (platform::endWorkerThreads, at the latest at exit).
osgViewer::CompositeViewer sceneViewer;

// Filled in by the scene thread as it builds the graph; the graph, the view and the
// viewer own the objects.
osgViewer::View* sceneView = nullptr;
osg::PositionAttitudeTransform* vehicleTransform = nullptr;
osg::PositionAttitudeTransform* eyeTransform = nullptr;
osg::Node* vehicleModel = nullptr;
osg::Node* terrainModel = nullptr;

// Not counted here: the view takes the only reference when the scene thread hands it
// over, and drops it when the per-frame eyepoint update installs its own manipulator.
osgGA::TrackballManipulator* initialManipulator = new osgGA::TrackballManipulator;

// Lives for the whole process.
worldMatrixAccumulator* eyeAccumulator = new worldMatrixAccumulator;
