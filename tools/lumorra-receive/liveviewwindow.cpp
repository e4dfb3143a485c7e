#include "lumorra-receive/liveviewwindow.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

namespace receive {
namespace {

// Before the first frame the window has the stream's usual size.
constexpr int kUsualWidth = 512;
constexpr int kUsualHeight = 256;
// Narrower frames still leave room for most of the status line.
constexpr int kNarrowestWindow = 320;
// Looks for a new frame at about the rate of a screen's refresh: a frame waits at most
// that long, and the receiving thread never has to reach into this one.
constexpr int kFrameLookMs = 15;
// Often enough for the age of the newest frame to read as a running clock.
constexpr int kStatusRefreshMs = 250;

int statusLineHeight(const QWidget& widget) { return QFontMetrics(widget.font()).height() + 6; }

}  // namespace

LiveViewWindow::LiveViewWindow(ViewerFeed& feed, const QString& title) : feed_(feed) {
  setWindowTitle(title);
  connect(&frameTimer_, &QTimer::timeout, this, [this] { showNewest(); });
  frameTimer_.start(kFrameLookMs);
  connect(&statusTimer_, &QTimer::timeout, this, [this] { refreshStatus(); });
  statusTimer_.start(kStatusRefreshMs);
  refreshStatus();
  fitToPicture();
}

void LiveViewWindow::showNewest() {
  std::optional<DecodedFrame> frame = feed_.takeNewest();
  if (!frame || frame->width <= 0 || frame->height <= 0) return;
  // The stream carries red and blue exchanged: its bytes read as blue, green, red give
  // the rendered colours back.
  const QImage received(frame->pixels.data(), frame->width, frame->height, frame->width * 3, QImage::Format_BGR888);
  const bool resized = received.size() != picture_.size();
  picture_ = received.convertToFormat(QImage::Format_RGB32);
  if (resized) fitToPicture();
  refreshStatus();
  update();
}

void LiveViewWindow::refreshStatus() {
  const QString text = QString::fromStdString(feed_.statusText(ArrivalClock::now()));
  if (text == status_) return;
  status_ = text;
  update(0, picture_.isNull() ? kUsualHeight : picture_.height(), width(), statusLineHeight(*this));
}

void LiveViewWindow::fitToPicture() {
  const int pictureWidth = picture_.isNull() ? kUsualWidth : picture_.width();
  const int pictureHeight = picture_.isNull() ? kUsualHeight : picture_.height();
  setFixedSize(std::max(pictureWidth, kNarrowestWindow), pictureHeight + statusLineHeight(*this));
}

void LiveViewWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const int pictureHeight = picture_.isNull() ? kUsualHeight : picture_.height();
  painter.fillRect(rect(), QColor(32, 32, 32));
  if (!picture_.isNull()) painter.drawImage(0, 0, picture_);
  const QRect statusArea(4, pictureHeight, width() - 8, statusLineHeight(*this));
  painter.setPen(QColor(230, 230, 230));
  painter.drawText(statusArea, Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetrics(font()).elidedText(status_, Qt::ElideRight, statusArea.width()));
}

}  // namespace receive
