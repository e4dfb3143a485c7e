#include "app/dialogfont.h"

#include <QStringList>

QFont dialogFont() {
  QFont font;
  font.setFamilies(QStringList{"MS Shell Dlg", "Tahoma", "Liberation Sans", "DejaVu Sans", "Sans Serif"});
  font.setPointSize(8);
  return font;
}
