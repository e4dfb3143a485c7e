#pragma once
// The font of both dialogs: the platform's 8-point dialog font, or the closest sans
// serif font this machine has. Its size is fixed in pixels, as the layout is (see
// dialogunits.h): 10 pixels keeps every template text inside its control with the
// wider fonts Linux machines have in place of the platform's own.

#include <QFont>

QFont dialogFont();
