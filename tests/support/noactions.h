#pragma once
// An action adapter that ignores every request: for handing events to camera
// manipulators and event handlers outside a viewer.

#include <osgGA/GUIActionAdapter>

namespace testing_support {

struct NoActions : osgGA::GUIActionAdapter {
  void requestRedraw() override {}
  void requestContinuousUpdate(bool) override {}
  void requestWarpPointer(float, float) override {}
};

}  // namespace testing_support
