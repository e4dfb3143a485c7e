#pragma once
// Xlib's own headers clash with Qt's, so the one Xlib call lives apart.

// Makes Xlib safe for use from several threads. Must run before anything opens a
// display: the render window is driven from the scene thread.
void initXlibThreads();
