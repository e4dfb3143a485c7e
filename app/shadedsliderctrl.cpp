#include "app/shadedsliderctrl.h"

#include <QEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOptionSlider>
#include <algorithm>
#include <cmath>

namespace {

constexpr int kShadeStep = 51;
constexpr int kThumbLength = 11;     // along the slider
constexpr int kThumbThickness = 21;  // across the slider, at most
constexpr int kTickRoom = 5;         // per side that carries tick marks
constexpr int kTickLength = 3;

int lightenByte(int byte, int n) { return byte + n > 255 ? byte : byte + n; }
int darkenByte(int byte, int n) { return byte < n ? byte : byte - n; }
// An arithmetic right shift halves with rounding towards minus infinity.
int midByte(int from, int to) { return from + ((to - from) >> 1); }

bool ticksAbove(QSlider::TickPosition position) { return (position & QSlider::TicksAbove) != 0; }
bool ticksBelow(QSlider::TickPosition position) { return (position & QSlider::TicksBelow) != 0; }

// Places the thumb where the control paints it, so that the slider's own mouse
// handling grabs the thumb the operator sees. Everything else is left to the style.
class ShadedSliderGeometry : public QProxyStyle {
 public:
  explicit ShadedSliderGeometry(QStyle* base) : QProxyStyle(base) {}

  QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                       const QWidget* widget) const override {
    const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (control != CC_Slider || slider == nullptr) {
      return QProxyStyle::subControlRect(control, option, sub, widget);
    }
    const QRect area = slider->rect;
    const bool horizontal = slider->orientation == Qt::Horizontal;
    const int along = horizontal ? area.width() : area.height();
    const int across = horizontal ? area.height() : area.width();
    const auto ticks = static_cast<QSlider::TickPosition>(slider->tickPosition);
    const int roomBefore = ticksAbove(ticks) ? kTickRoom : 0;
    const int roomAfter = ticksBelow(ticks) ? kTickRoom : 0;
    const int thickness = std::max(1, std::min(kThumbThickness, across - roomBefore - roomAfter));
    const int crossStart = roomBefore + (across - roomBefore - roomAfter - thickness) / 2;
    const int length = std::min(kThumbLength, along);
    switch (sub) {
      case SC_SliderHandle: {
        const int offset = sliderPositionFromValue(slider->minimum, slider->maximum,
                                                   slider->sliderPosition, along - length,
                                                   slider->upsideDown);
        return horizontal ? QRect(area.x() + offset, area.y() + crossStart, length, thickness)
                          : QRect(area.x() + crossStart, area.y() + offset, thickness, length);
      }
      case SC_SliderGroove:
        return horizontal ? QRect(area.x(), area.y() + crossStart, along, thickness)
                          : QRect(area.x() + crossStart, area.y(), thickness, along);
      default:
        return QProxyStyle::subControlRect(control, option, sub, widget);
    }
  }
};

}  // namespace

// Draws single pixels and straight runs in a thumb's own coordinates: x across the
// thumb's narrow side, y along its long side. A vertical slider's thumb lies on its
// side; its figure is the horizontal one mirrored about the diagonal, which keeps
// the light edges top and left.
class CShadedSliderCtrl::Canvas {
 public:
  Canvas(QPainter& painter, const QRect& rect, bool transposed)
      : painter_(painter), origin_(rect.topLeft()), transposed_(transposed) {}

  void pixel(int x, int y, const QColor& colour) { run(x, y, 1, 1, colour); }
  // Inclusive ends; nothing is drawn for an empty run.
  void across(int x0, int x1, int y, const QColor& colour) {
    if (x1 >= x0) run(x0, y, x1 - x0 + 1, 1, colour);
  }
  void along(int x, int y0, int y1, const QColor& colour) {
    if (y1 >= y0) run(x, y0, 1, y1 - y0 + 1, colour);
  }

 private:
  void run(int x, int y, int w, int h, const QColor& colour) {
    const QRect r = transposed_ ? QRect(origin_.x() + y, origin_.y() + x, h, w)
                                : QRect(origin_.x() + x, origin_.y() + y, w, h);
    painter_.fillRect(r, colour);
  }

  QPainter& painter_;
  QPoint origin_;
  bool transposed_;
};

QColor CShadedSliderCtrl::lighten(const QColor& colour, int n) {
  return QColor(lightenByte(colour.red(), n), lightenByte(colour.green(), n), lightenByte(colour.blue(), n));
}

QColor CShadedSliderCtrl::darken(const QColor& colour, int n) {
  return QColor(darkenByte(colour.red(), n), darkenByte(colour.green(), n), darkenByte(colour.blue(), n));
}

QColor CShadedSliderCtrl::midColour(const QColor& from, const QColor& to) {
  return QColor(midByte(from.red(), to.red()), midByte(from.green(), to.green()),
                midByte(from.blue(), to.blue()));
}

CShadedSliderCtrl::Shades CShadedSliderCtrl::Shades::fromFace(const QColor& face) {
  Shades s;
  s.face = face;
  s.light1 = lighten(face, kShadeStep);
  s.light2 = lighten(s.light1, kShadeStep);
  s.dark1 = darken(face, kShadeStep);
  s.dark2 = darken(s.dark1, kShadeStep);
  return s;
}

CShadedSliderCtrl::CShadedSliderCtrl(QWidget* parent) : CShadedSliderCtrl(Qt::Horizontal, parent) {}

CShadedSliderCtrl::CShadedSliderCtrl(Qt::Orientation orientation, QWidget* parent)
    : QSlider(orientation, parent) {
  QStyle* base = QStyleFactory::create(style()->name());
  geometryStyle_ = new ShadedSliderGeometry(base);
  geometryStyle_->setParent(this);
  setStyle(geometryStyle_);
  readSystemColours();
}

CShadedSliderCtrl::~CShadedSliderCtrl() = default;

void CShadedSliderCtrl::readSystemColours() {
  const QPalette& p = palette();
  const auto colour = [&p](QPalette::ColorRole role) { return p.color(QPalette::Active, role); };
  selection_ = colour(QPalette::Highlight);
  channel_ = colour(QPalette::Base);
  face_ = colour(QPalette::Button);
  buttonFace_ = face_;
  frame_ = colour(QPalette::WindowText);
  const QColor buttonShadow = colour(QPalette::Dark);
  shadowMid_ = midColour(buttonShadow, colour(QPalette::Shadow));
  faceShadowMid_ = midColour(face_, buttonShadow);
  buttonHighlight_ = colour(QPalette::Light);
  shades_ = Shades::fromFace(face_);
}

void CShadedSliderCtrl::changeEvent(QEvent* event) {
  if (event->type() == QEvent::PaletteChange) readSystemColours();
  QSlider::changeEvent(event);
}

void CShadedSliderCtrl::setSelection(int start, int end) {
  selectionStart_ = start;
  selectionEnd_ = end;
  update();
}

void CShadedSliderCtrl::clearSelection() { setSelection(0, 0); }

void CShadedSliderCtrl::setChannelThickness(int pixels) {
  channelThickness_ = std::max(1, pixels);
  update();
}

QRect CShadedSliderCtrl::thumbRect() const {
  QStyleOptionSlider option;
  initStyleOption(&option);
  return style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
}

QRect CShadedSliderCtrl::channelRect() const {
  // From the thumb's centre at the minimum to its centre at the maximum, so that a
  // value's place in the channel is where the thumb's centre stands for it.
  QStyleOptionSlider option;
  initStyleOption(&option);
  option.sliderPosition = option.minimum;
  const QRect atMinimum = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
  option.sliderPosition = option.maximum;
  const QRect atMaximum = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
  const QRect thumb = atMinimum;
  if (orientation() == Qt::Horizontal) {
    const int x0 = std::min(atMinimum.center().x(), atMaximum.center().x());
    const int x1 = std::max(atMinimum.center().x(), atMaximum.center().x());
    const int top = thumb.center().y() - channelThickness_ / 2;
    return QRect(x0, top, x1 - x0 + 1, channelThickness_);
  }
  const int y0 = std::min(atMinimum.center().y(), atMaximum.center().y());
  const int y1 = std::max(atMinimum.center().y(), atMaximum.center().y());
  const int left = thumb.center().x() - channelThickness_ / 2;
  return QRect(left, y0, channelThickness_, y1 - y0 + 1);
}

bool CShadedSliderCtrl::channelIsVertical() const { return width() < height(); }

QRect CShadedSliderCtrl::selectionRect() const {
  if (selectionStart_ >= selectionEnd_ || maximum() <= minimum()) return QRect();
  const QRect channel = channelRect();
  const bool horizontal = !channelIsVertical();
  const int length = horizontal ? channel.width() : channel.height();
  const double range = static_cast<double>(maximum()) - minimum();
  const auto place = [&](int value) {
    // Multiplied before dividing: a quotient taken first can fall just short of a
    // whole pixel (50 * (58 / 100) is 28.999...) and lose it to the truncation.
    const double offset = length * (static_cast<double>(value) - minimum()) / range;
    return static_cast<int>(std::clamp(offset, 0.0, static_cast<double>(length)));
  };
  int from = place(selectionStart_);
  int to = place(selectionEnd_);
  // The slider's own direction: a vertical one has its minimum at the bottom unless
  // its appearance is inverted.
  QStyleOptionSlider option;
  initStyleOption(&option);
  if (option.upsideDown) {
    const int mirroredFrom = length - to;
    to = length - from;
    from = mirroredFrom;
  }
  constexpr int kInsetAcross = 2;
  constexpr int kInsetAlong = 1;
  QRect r = horizontal ? QRect(channel.left() + from, channel.top() + kInsetAcross, to - from,
                               channel.height() - 2 * kInsetAcross)
                       : QRect(channel.left() + kInsetAcross, channel.top() + from,
                               channel.width() - 2 * kInsetAcross, to - from);
  const QRect inner = channel.adjusted(kInsetAlong, kInsetAlong, -kInsetAlong, -kInsetAlong);
  return r.intersected(inner);
}

QSize CShadedSliderCtrl::sizeHint() const {
  int across = kThumbThickness + 4;
  if (ticksAbove(tickPosition())) across += kTickRoom;
  if (ticksBelow(tickPosition())) across += kTickRoom;
  return orientation() == Qt::Horizontal ? QSize(100, across) : QSize(across, 100);
}

QSize CShadedSliderCtrl::minimumSizeHint() const {
  const QSize hint = sizeHint();
  return orientation() == Qt::Horizontal ? QSize(kThumbLength * 2, hint.height())
                                         : QSize(hint.width(), kThumbLength * 2);
}

void CShadedSliderCtrl::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing, false);
  const bool horizontal = orientation() == Qt::Horizontal;

  // Tick marks keep the plain look: short lines in the text colour.
  if (tickPosition() != NoTicks && maximum() > minimum()) {
    int interval = tickInterval() > 0 ? tickInterval() : pageStep();
    if (interval <= 0) interval = 1;
    const QRect thumb = thumbRect();
    const QColor tickColour = palette().color(QPalette::Active, QPalette::WindowText);
    QStyleOptionSlider option;
    initStyleOption(&option);
    for (long long value = minimum(); value <= maximum(); value += interval) {
      option.sliderPosition = static_cast<int>(value);
      const QPoint centre =
          style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this).center();
      if (horizontal) {
        if (ticksAbove(tickPosition())) painter.fillRect(centre.x(), thumb.top() - 1 - kTickLength, 1, kTickLength, tickColour);
        if (ticksBelow(tickPosition())) painter.fillRect(centre.x(), thumb.bottom() + 2, 1, kTickLength, tickColour);
      } else {
        if (ticksAbove(tickPosition())) painter.fillRect(thumb.left() - 1 - kTickLength, centre.y(), kTickLength, 1, tickColour);
        if (ticksBelow(tickPosition())) painter.fillRect(thumb.right() + 2, centre.y(), kTickLength, 1, tickColour);
      }
    }
  }

  painter.save();
  drawChannel(painter, channelRect(), channelIsVertical(), isEnabled() ? channel_ : buttonFace_);
  painter.restore();

  painter.save();
  const QRect thumb = thumbRect();
  // A pressed thumb is drawn with a darker face; the control's own colours stay.
  const Shades shades = isSliderDown() ? Shades::fromFace(darken(face_, kShadeStep)) : shades_;
  drawThumb(painter, thumb, thumb.width() < thumb.height(), shades);
  painter.restore();
}

void CShadedSliderCtrl::drawChannel(QPainter& painter, const QRect& rect, bool verticalSlider,
                                    const QColor& fill) const {
  // In the canvas's terms the channel is always upright: x across, y along.
  Canvas canvas(painter, rect, !verticalSlider);
  const int w = verticalSlider ? rect.width() : rect.height();
  const int h = verticalSlider ? rect.height() : rect.width();
  // A channel too thin for its outline and fill is not drawn at all.
  if (w <= 3) return;
  // Rounded rectangle: the outline skips the corner pixels.
  canvas.across(1, w - 2, 0, shadowMid_);
  canvas.across(1, w - 2, h - 1, shadowMid_);
  canvas.along(0, 1, h - 2, shadowMid_);
  canvas.along(w - 1, 1, h - 2, shadowMid_);
  for (int x = 1; x < w - 1; ++x) canvas.along(x, 1, h - 2, fill);
  // One pixel further out: sunk into the face, light from the top left.
  canvas.across(1, w - 2, -1, faceShadowMid_);
  canvas.along(-1, 1, h - 2, faceShadowMid_);
  canvas.across(1, w - 2, h, buttonHighlight_);
  canvas.along(w, 1, h - 2, buttonHighlight_);
  const QRect selected = selectionRect();
  if (!selected.isEmpty()) painter.fillRect(selected, selection_);
}

void CShadedSliderCtrl::drawThumb(QPainter& painter, const QRect& rect, bool horizontalSlider,
                                  const Shades& s) const {
  Canvas canvas(painter, rect, !horizontalSlider);
  const int w = horizontalSlider ? rect.width() : rect.height();   // across the thumb
  const int h = horizontalSlider ? rect.height() : rect.width();  // along the thumb
  if (w <= 0 || h <= 0) return;
  const QSlider::TickPosition ticks = tickPosition();
  // The rows of the thumb's rectangular body; a pointed thumb's point lies beyond.
  int bodyTop = 0;
  int bodyBottom = h - 1;

  if (ticks == QSlider::TicksBothSides) {
    canvas.across(1, w - 2, 0, frame_);
    canvas.across(1, w - 2, h - 1, frame_);
    canvas.along(0, 1, h - 2, frame_);
    canvas.along(w - 1, 1, h - 2, frame_);
    for (int x = 1; x < w - 1; ++x) canvas.along(x, 1, h - 2, s.face);
    if (w > 2 && h > 2) {
      canvas.across(1, w - 2, 1, s.light1);
      canvas.along(1, 1, h - 2, s.light1);
      canvas.across(1, w - 2, h - 2, s.dark1);
      canvas.along(w - 2, 1, h - 2, s.dark1);
      canvas.pixel(1, 1, s.light2);
      canvas.pixel(w - 2, 1, s.face);
      canvas.pixel(w - 2, h - 2, s.dark2);
      canvas.pixel(1, h - 2, s.face);
    }
  } else {
    // The point is half the thumb's width long and faces the ticks when they are
    // above (left), otherwise it faces down (right).
    const bool pointUp = ticks == QSlider::TicksAbove;
    const int point = std::min(w / 2, h - 1);
    bodyTop = pointUp ? point : 0;
    bodyBottom = pointUp ? h - 1 : h - 1 - point;
    const int flatEnd = pointUp ? h - 1 : 0;
    const int direction = pointUp ? -1 : 1;  // from the body towards the tip
    const int bodyEnd = pointUp ? bodyTop : bodyBottom;

    // Fill first, then the outline over its edge pixels.
    for (int y = bodyTop; y <= bodyBottom; ++y) canvas.across(0, w - 1, y, s.face);
    for (int k = 1; k <= point; ++k) canvas.across(k, w - 1 - k, bodyEnd + direction * k, s.face);
    canvas.across(0, w - 1, flatEnd, frame_);
    canvas.along(0, bodyTop, bodyBottom, frame_);
    canvas.along(w - 1, bodyTop, bodyBottom, frame_);
    for (int k = 1; k <= point && k <= w - 1 - k; ++k) {
      canvas.pixel(k, bodyEnd + direction * k, frame_);
      canvas.pixel(w - 1 - k, bodyEnd + direction * k, frame_);
    }

    if (w > 5) {
      // Two rings inside the outline: the outer one in the stronger shades.
      const int innerFlat = flatEnd - direction;
      const int sideFrom = pointUp ? bodyTop : 1;
      const int sideTo = pointUp ? h - 2 : bodyBottom;
      const QColor& flatOuter = pointUp ? s.dark2 : s.light2;
      const QColor& flatInner = pointUp ? s.dark1 : s.light1;
      canvas.across(1, w - 2, innerFlat, flatOuter);
      canvas.across(2, w - 3, innerFlat - direction, flatInner);
      canvas.along(1, sideFrom, sideTo, s.light2);
      canvas.along(2, sideFrom + (pointUp ? 0 : 1), sideTo - (pointUp ? 1 : 0), s.light1);
      canvas.along(w - 2, sideFrom, sideTo, s.dark2);
      canvas.along(w - 3, sideFrom + (pointUp ? 0 : 1), sideTo - (pointUp ? 1 : 0), s.dark1);
      for (int k = 1; k < point; ++k) {
        const int y = bodyEnd + direction * k;
        if (k + 1 <= w - 2 - k) {
          canvas.pixel(k + 1, y, s.light2);
          canvas.pixel(w - 2 - k, y, s.dark2);
        }
        if (k + 2 <= w - 3 - k) {
          canvas.pixel(k + 2, y, s.light1);
          canvas.pixel(w - 3 - k, y, s.dark1);
        }
      }
    }
  }

  // Grip lines across the body, only while the control takes input.
  if (isEnabled() && w > 5) {
    const int lightFrom = bodyTop + 5;
    const int lightTo = bodyBottom - 5;
    const int darkTo = bodyBottom - 4;
    auto lightLine = [&](int x) {
      if (lightTo < lightFrom) return;
      canvas.pixel(x, lightFrom - 1, s.light2);
      canvas.along(x, lightFrom, lightTo, s.light1);
    };
    auto darkLine = [&](int x) { canvas.along(x, lightFrom, darkTo, s.dark2); };
    lightLine(1);
    darkLine(2);
    lightLine(3);
    darkLine(4);
    if (w > 9) {
      lightLine(5);
      darkLine(6);
      lightLine(7);
    }
  }
}
