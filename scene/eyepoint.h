#pragma once
// Keeps the view's camera on the vehicle-mounted eyepoint, once per frame.

void updateEyepoint();
