#include "stream/snapimage.h"

#include <osg/FrameStamp>
#include <osg/State>

#include "config/sceneconfig.h"
#include "platform/concurrency/relaxedatomic.h"
#include "platform/trace/latencytrace.h"
#include "stream/framecapture.h"
#include "stream/framecounter.h"

namespace {

platform::RelaxedAtomic<bool> streamingOn{true};

// The number of the frame that has just been drawn. The viewer draws in a thread of its
// own, a frame behind the scene loop, so by now frameCounter may already count the next
// pass. The frame stamp that the draw carries is the viewer's number for this very
// frame, and the loop counts exactly one pass per viewer frame, both from 0: so it is
// the loop's count of the pass that drew the frame.
std::int32_t drawnFrameNumber(const osg::RenderInfo& renderInfo) {
  const osg::State* state = renderInfo.getState();
  const osg::FrameStamp* stamp = state != nullptr ? state->getFrameStamp() : nullptr;
  if (stamp == nullptr) return frameCounter;
  return static_cast<std::int32_t>(stamp->getFrameNumber());
}

}  // namespace

SnapImage::SnapImage() : image(new osg::Image) {}

SnapImage::~SnapImage() = default;

void SnapImage::operator()(osg::RenderInfo& renderInfo) const {
  const std::int32_t frameNumber = drawnFrameNumber(renderInfo);
  platform::trace::note(platform::trace::Moment::FrameDrawn, frameNumber);
  if (!stream::isStreamedFrame(frameNumber) || !streamingOn) return;
  stream::captureFrame(frameNumber, image.get(), SceneConfig.multicastAddress,
                       {[&renderInfo](osg::Image& target) { return stream::readViewport(renderInfo, target); },
                        stream::sendDatagram});
  platform::trace::note(platform::trace::Moment::FrameSent, frameNumber);
}

void setFrameStreaming(bool on) { streamingOn = on; }
