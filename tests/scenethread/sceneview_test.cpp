// The one view of the scene viewer, built without a window.
#include <gtest/gtest.h>

#include <osg/Group>
#include <osgGA/StateSetManipulator>
#include <osgGA/TrackballManipulator>
#include <osgViewer/CompositeViewer>
#include <osgViewer/View>

#include "scene/sceneview.h"

namespace {

TEST(AddSceneView, WidensTheDefaultFrustumToTheViewportAndKeepsItsHeightAndClipDistances) {
  osg::ref_ptr<osgViewer::View> reference = new osgViewer::View;
  double left0, right0, bottom0, top0, near0, far0;
  ASSERT_TRUE(reference->getCamera()->getProjectionMatrixAsFrustum(left0, right0, bottom0, top0, near0, far0));

  struct Viewport {
    int width, height;
  };
  for (const Viewport viewport : {Viewport{512, 256}, Viewport{300, 400}, Viewport{333, 100}}) {
    SCOPED_TRACE(std::to_string(viewport.width) + "x" + std::to_string(viewport.height));
    osgViewer::CompositeViewer viewer;
    osg::ref_ptr<osg::Group> scene = new osg::Group;
    osg::ref_ptr<osgGA::TrackballManipulator> manipulator = new osgGA::TrackballManipulator;

    osgViewer::View* view = addSceneView(viewer, scene, nullptr, manipulator.get(), 0, 0, viewport.width,
                                         viewport.height);

    ASSERT_EQ(viewer.getNumViews(), 1u);
    EXPECT_EQ(viewer.getView(0), view);
    EXPECT_EQ(view->getSceneData(), scene.get());
    EXPECT_EQ(view->getCameraManipulator(), manipulator.get());
    osg::Camera* camera = view->getCamera();
    EXPECT_EQ(camera->getGraphicsContext(), nullptr);
    ASSERT_NE(camera->getViewport(), nullptr);
    EXPECT_EQ(camera->getViewport()->x(), 0.0);
    EXPECT_EQ(camera->getViewport()->y(), 0.0);
    EXPECT_EQ(camera->getViewport()->width(), viewport.width);
    EXPECT_EQ(camera->getViewport()->height(), viewport.height);

    double left, right, bottom, top, zNear, zFar;
    ASSERT_TRUE(camera->getProjectionMatrixAsFrustum(left, right, bottom, top, zNear, zFar));
    const double aspect = static_cast<double>(viewport.width) / viewport.height;
    EXPECT_NEAR(right - left, aspect * (top - bottom), 1e-9);
    EXPECT_NEAR(left, -right, 1e-9) << "the default frustum is centred and stays so";
    EXPECT_NEAR(top, top0, 1e-9);
    EXPECT_NEAR(bottom, bottom0, 1e-9);
    EXPECT_NEAR(zNear, near0, 1e-9);
    EXPECT_NEAR(zFar, far0, 1e-6);

    bool stateSetManipulatorOnCamera = false;
    for (const auto& handler : view->getEventHandlers()) {
      auto* stateSetManipulator = dynamic_cast<osgGA::StateSetManipulator*>(handler.get());
      if (stateSetManipulator && stateSetManipulator->getStateSet() == camera->getStateSet()) {
        stateSetManipulatorOnCamera = true;
      }
    }
    EXPECT_TRUE(stateSetManipulatorOnCamera);
  }
}

}  // namespace
