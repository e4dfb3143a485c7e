#pragma once
// The post-draw callback of the view's camera that streams every fifth frame as one
// JPEG datagram.

#include <osg/Camera>
#include <osg/Image>
#include <osg/ref_ptr>

struct SnapImage : public osg::Camera::DrawCallback {
  SnapImage();
  void operator()(osg::RenderInfo& renderInfo) const override;

  osg::ref_ptr<osg::Image> image;

 protected:
  ~SnapImage() override;
};
