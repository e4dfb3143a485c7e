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

// On unless turned off. Off, the callback still runs on every frame but streams nothing:
// no read-back, encoding or send. The program never turns it off; it is there to measure
// what streaming costs the scene loop.
void setFrameStreaming(bool on);
