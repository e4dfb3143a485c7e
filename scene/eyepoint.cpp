#include "scene/eyepoint.h"

#include "scene/follownodematrixmanipulator.h"
#include "scene/sceneobjects.h"

void updateEyepoint() {
  auto* manipulator = new followNodeMatrixManipulator(eyeAccumulator);
  // The camera sits on the vehicle: its own model would fill the picture.
  vehicleModel->setNodeMask(0);
  // The view takes the only reference. The manipulator's home and setNode are the
  // base's no-ops, so installing it leaves its matrix as it is.
  sceneView->setCameraManipulator(manipulator);
}
