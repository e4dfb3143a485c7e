#pragma once
// A slider that paints its own thumb and channel in a shaded, three-dimensional look
// derived from one face colour, and that can show a selection range in its channel.
// Tick marks are left to the style.
//
// The platform colours it starts from are taken from the widget's palette:
//   highlight         -> QPalette::Highlight   (selection fill)
//   window            -> QPalette::Base        (channel fill)
//   button face       -> QPalette::Button      (thumb face, source of its shades)
//   button shadow     -> QPalette::Dark
//   3D dark shadow    -> QPalette::Shadow
//   button highlight  -> QPalette::Light
//   window frame      -> QPalette::WindowText  (thumb outline)
// They are read again when the palette changes.

#include <QColor>
#include <QRect>
#include <QSlider>

class QPainter;
class QStyle;

class CShadedSliderCtrl : public QSlider {
  Q_OBJECT
 public:
  explicit CShadedSliderCtrl(QWidget* parent = nullptr);
  explicit CShadedSliderCtrl(Qt::Orientation orientation, QWidget* parent = nullptr);
  ~CShadedSliderCtrl() override;

  // Shade rules, applied to red, green and blue on their own. Lightening adds n to a
  // byte unless that would pass 255, darkening subtracts n unless the byte is below n;
  // such a byte stays as it was, so a shade never clips to white or black.
  static QColor lighten(const QColor& colour, int n);
  static QColor darken(const QColor& colour, int n);
  // Halfway from `from` towards `to`, the halved difference rounded towards minus infinity.
  static QColor midColour(const QColor& from, const QColor& to);

  // The selection range, in slider values, shown in the channel when start < end.
  void setSelection(int start, int end);
  void clearSelection();
  int selectionStart() const { return selectionStart_; }
  int selectionEnd() const { return selectionEnd_; }

  // The channel's thickness across the slider, in pixels (8 unless changed).
  void setChannelThickness(int pixels);
  int channelThickness() const { return channelThickness_; }

  // Where the parts are painted, in widget coordinates.
  QRect thumbRect() const;
  QRect channelRect() const;
  // The part of the channel the selection fills; empty when nothing is selected. A
  // value lies length * (value - minimum) / (maximum - minimum) pixels, truncated,
  // from the channel's start.
  QRect selectionRect() const;
  // The channel is drawn upright when the control is narrower than high, whatever its
  // orientation; for a slider shaped like its orientation the two agree. It is drawn
  // only when more than 3 pixels across.
  bool channelIsVertical() const;

  QColor faceColour() const { return face_; }
  QColor channelColour() const { return channel_; }
  QColor selectionColour() const { return selection_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  // The face colour and its four shades. Everything is painted as runs of single
  // pixels in these colours, so the figures come out the same on every paint device.
  struct Shades {
    QColor face, light1, light2, dark1, dark2;
    static Shades fromFace(const QColor& face);
  };
  class Canvas;

  void readSystemColours();
  void drawThumb(QPainter& painter, const QRect& rect, bool horizontalSlider, const Shades& shades) const;
  void drawChannel(QPainter& painter, const QRect& rect, bool verticalSlider, const QColor& fill) const;

  QColor selection_;
  QColor channel_;
  QColor face_;
  QColor buttonFace_;
  QColor frame_;
  QColor shadowMid_;
  QColor faceShadowMid_;
  QColor buttonHighlight_;
  Shades shades_;
  int selectionStart_ = 0;
  int selectionEnd_ = 0;
  int channelThickness_ = 8;
  QStyle* geometryStyle_ = nullptr;
};
