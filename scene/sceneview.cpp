#include "scene/sceneview.h"

#include <osg/KdTree>
#include <osg/StateSet>
#include <osg/Viewport>
#include <osgDB/Options>
#include <osgDB/ReadFile>
#include <osgDB/Registry>
#include <osgGA/StateSetManipulator>

osg::Node* loadModel(const std::string& fileName) {
  // The caller hands the node to the scene graph, which then holds the only reference.
  return osgDB::readNodeFile(fileName);
}

void buildKdTreesForLoadedModels() {
  osgDB::Registry* registry = osgDB::Registry::instance();
  registry->setBuildKdTreesHint(osgDB::Options::BUILD_KDTREES);
  if (!registry->getKdTreeBuilder()) registry->setKdTreeBuilder(new osg::KdTreeBuilder);
}

osgViewer::View* addSceneView(osgViewer::CompositeViewer& viewer, osg::ref_ptr<osg::Node> scene,
                              osg::ref_ptr<osg::GraphicsContext> context, osgGA::CameraManipulator* manipulator,
                              int x, int y, int width, int height) {
  osgViewer::View* view = new osgViewer::View;
  viewer.addView(view);

  view->setCameraManipulator(manipulator);
  view->setSceneData(scene.get());

  osg::Camera* camera = view->getCamera();
  camera->setViewport(new osg::Viewport(x, y, width, height));

  // A new view's camera comes with the library's default frustum; keep its vertical
  // field of view and clip distances and widen it to the viewport's aspect.
  double left = 0.0, right = 0.0, bottom = 0.0, top = 0.0, zNear = 0.0, zFar = 0.0;
  camera->getProjectionMatrixAsFrustum(left, right, bottom, top, zNear, zFar);
  const double aspect = static_cast<double>(width) / static_cast<double>(height);
  const double ratio = (top - bottom) * aspect / (right - left);
  left *= ratio;
  right *= ratio;
  camera->setProjectionMatrixAsFrustum(left, right, bottom, top, zNear, zFar);

  camera->setGraphicsContext(context.get());

  osgGA::StateSetManipulator* stateSetManipulator = new osgGA::StateSetManipulator(nullptr);
  stateSetManipulator->setStateSet(camera->getOrCreateStateSet());
  view->addEventHandler(stateSetManipulator);

  return view;
}
