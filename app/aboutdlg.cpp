/*
 * Builds the About box: a fixed-size dialog laid out in dialog units, holding the application
 * icon, a version label and an OK button that accepts it.
 */
#include "app/aboutdlg.h"

#include <QLabel>
#include <QPushButton>

#include "app/appicon.h"
#include "app/dialogfont.h"
#include "app/dialogunits.h"

namespace {
constexpr int kIconPixels = 32;  // the platform's standard icon size
}

CAboutDlg::CAboutDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint) {
  setObjectName("100");
  setWindowTitle("About Lumorra");
  setFont(dialogFont());
  setWindowIcon(applicationIcon());
  setModal(true);
  // 235 by 55 units become 353 by 89 pixels (352.5 rounds up, 89.375 down).
  setFixedSize(dialogunits::sizeToPixels(235, 55));

  auto* icon = new QLabel(this);
  icon->setObjectName("icon");
  icon->setPixmap(applicationIconPixmap(kIconPixels));
  // Only the position is in dialog units; the label stays exactly the icon's pixel size, so the
  // picture is never stretched.
  icon->setGeometry(QRect(dialogunits::pointToPixels(11, 17), QSize(kIconPixels, kIconPixels)));

  auto* version = new QLabel("Lumorra Version 1.0", this);
  version->setObjectName("static");
  version->setGeometry(dialogunits::toPixels(40, 10, 119, 8));

  auto* ok = new QPushButton("OK", this);
  ok->setObjectName("1");
  ok->setGeometry(dialogunits::toPixels(178, 7, 50, 16));
  // Enter presses OK.
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

CAboutDlg::~CAboutDlg() = default;
