#pragma once
// The font of both dialogs: the platform's 8-point dialog font, or the closest sans
// serif font this machine has.

#include <QFont>

QFont dialogFont();
