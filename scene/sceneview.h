#pragma once
// Model loading and the one view of the scene viewer.

#include <string>

#include <osg/GraphicsContext>
#include <osg/Node>
#include <osg/ref_ptr>
#include <osgGA/CameraManipulator>
#include <osgViewer/CompositeViewer>
#include <osgViewer/View>

// Reads a model with the options currently set in the model library's registry; a
// relative name is searched along the library's data-file path list. Null when the
// file cannot be read.
osg::Node* loadModel(const std::string& fileName);

// Makes the model library build k-d trees for every model it reads from now on, so
// that the per-frame terrain intersection does not have to visit every triangle.
void buildKdTreesForLoadedModels();

// Creates the view, adds it to the viewer, and sets it up to draw `scene` into the
// viewport (x, y, width, height) of `context` with `manipulator` driving the camera.
// The camera keeps the library's default vertical field of view and clip distances;
// only the horizontal extent of its frustum is stretched to the viewport's aspect.
osgViewer::View* addSceneView(osgViewer::CompositeViewer& viewer, osg::ref_ptr<osg::Node> scene,
                              osg::ref_ptr<osg::GraphicsContext> context, osgGA::CameraManipulator* manipulator,
                              int x, int y, int width, int height);
