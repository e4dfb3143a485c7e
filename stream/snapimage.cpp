#include "stream/snapimage.h"

#include "config/sceneconfig.h"
#include "stream/framecapture.h"
#include "stream/framecounter.h"

SnapImage::SnapImage() : image(new osg::Image) {}

SnapImage::~SnapImage() = default;

void SnapImage::operator()(osg::RenderInfo& renderInfo) const {
  const std::int32_t frameNumber = frameCounter;
  if (!stream::isStreamedFrame(frameNumber)) return;
  stream::captureFrame(frameNumber, image.get(), SceneConfig.multicastAddress,
                       {[&renderInfo](osg::Image& target) { return stream::readViewport(renderInfo, target); },
                        stream::sendDatagram});
}
