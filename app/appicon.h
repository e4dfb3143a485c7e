#pragma once
// The application icon (resource 128), drawn at start-up so
// the program carries no image files of its own.

#include <QIcon>
#include <QPixmap>

// The icon at the sizes a window manager asks for (16, 32 and 48 pixels).
QIcon applicationIcon();

// One square picture of the icon, for the About box.
QPixmap applicationIconPixmap(int size);
