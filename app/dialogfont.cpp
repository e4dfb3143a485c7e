/*
 * Returns a 10-pixel font using the first listed family this machine has.
 */
#include "app/dialogfont.h"

#include <QStringList>

QFont dialogFont() {
  QFont font;
  font.setFamilies(QStringList{"MS Shell Dlg", "Tahoma", "Liberation Sans", "Arial", "Nimbus Sans",
                               "DejaVu Sans Condensed", "DejaVu Sans", "Sans Serif"});
  font.setPixelSize(10);
  return font;
}
