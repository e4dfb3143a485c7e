#pragma once
// The live window of lumorra-receive: the newest frame at its own size in the rendered
// colours, and below it a status line on the stream.

#include <QImage>
#include <QString>
#include <QTimer>
#include <QWidget>

#include "lumorra-receive/viewerfeed.h"

namespace receive {

class LiveViewWindow : public QWidget {
 public:
  // The feed must outlive the window.
  LiveViewWindow(ViewerFeed& feed, const QString& title);

  // The status line as the window shows it.
  QString statusText() const { return status_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void showNewest();
  void refreshStatus();
  void fitToPicture();

  ViewerFeed& feed_;
  QImage picture_;
  QString status_;
  QTimer frameTimer_;
  QTimer statusTimer_;
};

}  // namespace receive
