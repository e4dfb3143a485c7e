#include "stream/snapimage.h"

// Placeholder until frame streaming is built.
SnapImage::SnapImage() : image(new osg::Image) {}
SnapImage::~SnapImage() = default;
void SnapImage::operator()(osg::RenderInfo&) const {}
