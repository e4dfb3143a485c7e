// The shaded slider: the shade rules, and what it paints for a pressed thumb, a
// disabled control, an empty or real selection range and channels of any shape.

#include <gtest/gtest.h>

#include <QImage>
#include <QPalette>
#include <QTest>

#include "app/shadedsliderctrl.h"
#include "tests/app/qtapplication.h"

namespace {

// One colour with the lightened and darkened results expected for a step of n on each channel.
struct ShadeCase {
  QColor in;
  int n;
  QColor lightened;
  QColor darkened;
};

TEST(ShadeRules, EachByteMovesByNUnlessItWouldLeaveTheRangeThenStays) {
  // Traced per channel with n of 51: 220+51 is 271, past 255, so it stays 220, while 220-51 gives
  // 169. 204,51,50 lightens to 255,102,101, since reaching 255 exactly is allowed. It darkens to
  // 153,0,50: 51 may reach 0, but 50 would go below it and stays.
  const ShadeCase cases[] = {
      {QColor(220, 220, 220), 51, QColor(220, 220, 220), QColor(169, 169, 169)},
      {QColor(30, 30, 30), 51, QColor(81, 81, 81), QColor(30, 30, 30)},
      {QColor(204, 51, 50), 51, QColor(255, 102, 101), QColor(153, 0, 50)},
      {QColor(205, 0, 255), 51, QColor(205, 51, 255), QColor(154, 0, 204)},
  };
  for (const ShadeCase& c : cases) {
    SCOPED_TRACE(c.in.name().toStdString());
    EXPECT_EQ(CShadedSliderCtrl::lighten(c.in, c.n), c.lightened);
    EXPECT_EQ(CShadedSliderCtrl::darken(c.in, c.n), c.darkened);
  }
}

TEST(ShadeRules, MidColourHalvesTheDifferenceRoundingTowardsMinusInfinity) {
  struct MidCase {
    QColor from, to, mid;
  };
  // Each channel is from plus half of (to minus from), floored: 160 to 105 differs by -55, half is
  // -27.5, floored to -28, giving 132.
  const MidCase cases[] = {
      {QColor(100, 10, 13), QColor(51, 13, 10), QColor(75, 11, 11)},   // -24.5 -> -25, 1.5 -> 1, -1.5 -> -2
      {QColor(51, 0, 255), QColor(100, 255, 0), QColor(75, 127, 127)},  // 24.5 -> 24, 127.5 -> 127, -127.5 -> -128
      {QColor(160, 160, 160), QColor(105, 105, 105), QColor(132, 132, 132)},
  };
  for (const MidCase& c : cases) {
    EXPECT_EQ(CShadedSliderCtrl::midColour(c.from, c.to), c.mid) << c.from.name().toStdString();
  }
}

// A slider with known colours, big enough for grip lines.
// Face 150: light1 201, light2 252, dark1 99, dark2 48.
class SliderPixels : public ::testing::Test {
 protected:
  // Face 150 lies far enough from both ends that each shade in the comment above is 150 moved by
  // 51 or 102, with nothing clamped.
  static constexpr QRgb kFace = qRgb(150, 150, 150);
  static constexpr QRgb kBase = qRgb(250, 250, 240);
  static constexpr QRgb kHighlight = qRgb(0, 90, 200);

  // Every test here starts from this palette and a 200 by 40 slider at 50 of 0..100 with ticks on
  // both sides; the pixel offsets below assume the thumb shape these give.
  void SetUp() override {
    QPalette palette = slider.palette();
    palette.setColor(QPalette::Button, QColor(kFace));
    palette.setColor(QPalette::Base, QColor(kBase));
    palette.setColor(QPalette::Highlight, QColor(kHighlight));
    palette.setColor(QPalette::WindowText, Qt::black);
    slider.setPalette(palette);
    slider.setRange(0, 100);
    slider.setValue(50);
    slider.setTickPosition(QSlider::TicksBothSides);
    slider.resize(200, 40);
  }

  QImage paint() { return slider.grab().toImage(); }
  QColor at(const QImage& image, QPoint p) { return QColor(image.pixel(p)); }

  CShadedSliderCtrl slider;
};

TEST_F(SliderPixels, PressedThumbUsesADarkerFaceAndLeavesTheControlsFaceAlone) {
  const QRect thumb = slider.thumbRect();
  // The body column is 8, so the thumb must be wider than 9 and taller than wide for that point to
  // fall inside its body.
  ASSERT_GT(thumb.width(), 9);
  ASSERT_LT(thumb.width(), thumb.height());
  // Column 8 of an 11-pixel thumb lies between the grip lines and the edge frame.
  const QPoint body(thumb.left() + 8, thumb.center().y());
  EXPECT_EQ(at(paint(), body), QColor(kFace));

  slider.setSliderDown(true);
  // 99 is dark1, one step of 51 below the face; the stored faceColour stays 150, so pressing
  // changes only what is painted.
  EXPECT_EQ(at(paint(), body), QColor(99, 99, 99));
  EXPECT_EQ(slider.faceColour(), QColor(kFace));

  slider.setSliderDown(false);
  EXPECT_EQ(at(paint(), body), QColor(kFace));
}

TEST_F(SliderPixels, ThumbEdgesAndGripLinesFollowTheShades) {
  const QRect thumb = slider.thumbRect();
  const QImage image = paint();
  const int midY = thumb.center().y();
  // The outline takes the thumb rectangle's own border, as the black at its left edge shows, so
  // the shaded corners are checked one pixel in.
  EXPECT_EQ(at(image, thumb.topLeft() + QPoint(1, 1)), QColor(252, 252, 252));        // light2 corner
  EXPECT_EQ(at(image, thumb.bottomRight() - QPoint(1, 1)), QColor(48, 48, 48));       // dark2 corner
  EXPECT_EQ(at(image, QPoint(thumb.left(), midY)), QColor(Qt::black));                // outline
  EXPECT_EQ(at(image, QPoint(thumb.left() + 3, midY)), QColor(201, 201, 201));        // light1 grip
  EXPECT_EQ(at(image, QPoint(thumb.left() + 4, midY)), QColor(48, 48, 48));           // dark2 grip
  EXPECT_EQ(at(image, QPoint(thumb.left() + 3, thumb.top() + 4)), QColor(252, 252, 252));  // light2 cap
}

TEST_F(SliderPixels, DisabledControlFillsTheChannelWithTheFaceAndDrawsNoGrip) {
  const QRect channel = slider.channelRect();
  const QRect thumb = slider.thumbRect();
  // Three pixels into the channel at mid height shows the channel fill, and the thumb's column 3
  // shows whether a grip line is drawn.
  const QPoint inChannel(channel.left() + 3, channel.center().y());
  const QPoint grip(thumb.left() + 3, thumb.center().y());
  QImage image = paint();
  EXPECT_EQ(at(image, inChannel), QColor(kBase));
  EXPECT_EQ(at(image, grip), QColor(201, 201, 201));

  slider.setEnabled(false);
  image = paint();
  // Disabled, both the channel and the grip take the face colour, so no grip line shows.
  EXPECT_EQ(at(image, inChannel), QColor(kFace));
  EXPECT_EQ(at(image, grip), QColor(kFace));
}

TEST_F(SliderPixels, SelectionIsFilledOnlyWhenItsStartIsBelowItsEnd) {
  slider.setValue(0);  // keep the thumb away from the selection
  const QRect channel = slider.channelRect();
  const int length = channel.width();
  // Points at 40% and 10% of the channel length; the selection 20..60 covers the first and not the
  // second.
  const QPoint atForty(channel.left() + length * 40 / 100, channel.center().y());
  const QPoint atTen(channel.left() + length * 10 / 100, channel.center().y());

  // An equal start and end, and a start above the end, both give an empty rectangle and leave the
  // channel unfilled.
  for (auto [start, end] : {std::pair{40, 40}, std::pair{60, 20}}) {
    slider.setSelection(start, end);
    EXPECT_TRUE(slider.selectionRect().isEmpty());
    EXPECT_EQ(at(paint(), atForty), QColor(kBase)) << start << ".." << end;
  }

  slider.setSelection(20, 60);
  const QImage image = paint();
  EXPECT_EQ(at(image, atForty), QColor(kHighlight));
  EXPECT_EQ(at(image, atTen), QColor(kBase));
  const QRect selected = slider.selectionRect();
  // The left edge is the channel start plus 20% of the length, truncated to whole pixels.
  EXPECT_EQ(selected.left(), channel.left() + static_cast<int>(length * 0.2));
  EXPECT_TRUE(channel.contains(selected));

  slider.clearSelection();
  EXPECT_EQ(at(paint(), atForty), QColor(kBase));
}

TEST_F(SliderPixels, AnEmptyRangeShowsNoSelectionAndDoesNotDivideByZero) {
  // A range of zero width would make value over range a division by zero; the selection must come
  // out empty and painting must still produce an image.
  slider.setRange(5, 5);
  slider.setSelection(0, 10);
  EXPECT_TRUE(slider.selectionRect().isEmpty());
  EXPECT_FALSE(paint().isNull());
}

TEST_F(SliderPixels, PressingThePaintedThumbGrabsIt) {
  slider.show();
  const QRect thumb = slider.thumbRect();
  // Pressing the centre of thumbRect must put the slider down, so the rectangle the thumb is
  // painted in is also where a press takes it.
  QTest::mousePress(&slider, Qt::LeftButton, Qt::NoModifier, thumb.center());
  EXPECT_TRUE(slider.isSliderDown());
  QTest::mouseRelease(&slider, Qt::LeftButton, Qt::NoModifier, thumb.center());
  EXPECT_FALSE(slider.isSliderDown());
}

struct SelectionPlaceCase {
  const char* label;
  Qt::Orientation orientation;
  int minimum, maximum, value;
  int offset;  // of the selection's start from the channel's start
};

// The channel of an 11-pixel thumb is 10 pixels shorter than the slider; 60 pixels
// make a channel of 50. Every case here loses a pixel when the quotient is taken first.
TEST(ShadedSliderSelection, StartsAtLengthTimesValueOverRangeTruncated) {
  // Each case comes down to 58 of a span of 100: 174 of 300 is the same fraction, and 8 in -50..50
  // sits 58 above the minimum. With a 50-pixel channel, 50 times 58 is 2900, and 2900 over 100 is
  // 29 exactly.
  const SelectionPlaceCase cases[] = {
      {"58 of 0..100", Qt::Horizontal, 0, 100, 58, 29},
      {"174 of 0..300", Qt::Horizontal, 0, 300, 174, 29},
      {"8 of -50..50", Qt::Horizontal, -50, 50, 8, 29},
      {"58 of 0..100, upright", Qt::Vertical, 0, 100, 58, 29},
  };
  for (const SelectionPlaceCase& c : cases) {
    SCOPED_TRACE(c.label);
    CShadedSliderCtrl slider(c.orientation);
    slider.setRange(c.minimum, c.maximum);
    // Minimum at the top for the upright one, as for the level one at the left.
    slider.setInvertedAppearance(c.orientation == Qt::Vertical);
    // 60 pixels along and 30 across, so the channel is 50 long in either orientation.
    slider.resize(c.orientation == Qt::Horizontal ? QSize(60, 30) : QSize(30, 60));
    slider.setSelection(c.value, c.maximum);
    const QRect channel = slider.channelRect();
    const QRect selected = slider.selectionRect();
    ASSERT_EQ(c.orientation == Qt::Horizontal ? channel.width() : channel.height(), 50);
    EXPECT_EQ(c.orientation == Qt::Horizontal ? selected.left() - channel.left() : selected.top() - channel.top(),
              c.offset);
  }
}

struct ChannelShapeCase {
  const char* label;
  Qt::Orientation orientation;
  QSize size;
  int thickness;
  bool drawn;
};

// The channel is drawn upright when the control is narrower than high, whatever its
// orientation, and not at all when 3 pixels across or less. Its top row is outline
// (shadowMid) whichever way it is drawn.
TEST(ShadedSliderChannel, IsDrawnByTheControlsShapeAndOnlyWhenMoreThanThreePixelsAcross) {
  // A green window unlike any shade, so a channel that is not drawn shows as plain background.
  const QRgb window = qRgb(10, 200, 10);
  const QRgb base = qRgb(250, 250, 240);
  // Halfway from Dark 100 to Shadow 20: the difference of -80 halves to -40, giving 60 in each
  // channel.
  const QColor shadowMid = CShadedSliderCtrl::midColour(QColor(100, 100, 100), QColor(20, 20, 20));
  // The last two cases ask for 3 pixels yet expect a channel: when the shape disagrees with the
  // orientation, the width across is taken from the shape, 26 pixels here.
  const ChannelShapeCase cases[] = {
      {"level", Qt::Horizontal, QSize(200, 40), 8, true},
      {"level, 4 across", Qt::Horizontal, QSize(200, 40), 4, true},
      {"level, 3 across", Qt::Horizontal, QSize(200, 40), 3, false},
      {"upright, 3 across", Qt::Vertical, QSize(40, 200), 3, false},
      // 26 pixels across as the control's shape has it.
      {"level in a tall control, 3 thick", Qt::Horizontal, QSize(36, 100), 3, true},
      {"upright in a wide control, 3 thick", Qt::Vertical, QSize(100, 36), 3, true},
  };
  for (const ChannelShapeCase& c : cases) {
    SCOPED_TRACE(c.label);
    CShadedSliderCtrl slider(c.orientation);
    QPalette palette = slider.palette();
    palette.setColor(QPalette::Window, QColor(window));
    palette.setColor(QPalette::Base, QColor(base));
    palette.setColor(QPalette::Dark, QColor(100, 100, 100));
    palette.setColor(QPalette::Shadow, QColor(20, 20, 20));
    slider.setPalette(palette);
    slider.setRange(0, 100);
    slider.setValue(0);
    slider.setChannelThickness(c.thickness);
    slider.resize(c.size);
    const QRect channel = slider.channelRect();
    const QPoint centre = channel.center();
    // Both sampled points must lie outside the thumb, which sits at value 0, so the pixels come
    // from the channel alone.
    ASSERT_FALSE(slider.thumbRect().contains(centre));
    ASSERT_FALSE(slider.thumbRect().contains(QPoint(centre.x(), channel.top())));

    const QImage image = slider.grab().toImage();
    const QColor topEdge(image.pixel(centre.x(), channel.top()));
    const QColor inside(image.pixel(centre));
    if (c.drawn) {
      EXPECT_EQ(topEdge, shadowMid);
      EXPECT_EQ(inside, QColor(base));
    } else {
      EXPECT_EQ(topEdge, QColor(window));
      EXPECT_EQ(inside, QColor(window));
    }
  }
}

TEST(ShadedSliderShapes, VerticalThumbIsTheHorizontalFigureTurned) {
  for (auto ticks : {QSlider::TicksBothSides, QSlider::TicksLeft, QSlider::NoTicks}) {
    CShadedSliderCtrl horizontal(Qt::Horizontal);
    CShadedSliderCtrl vertical(Qt::Vertical);
    for (CShadedSliderCtrl* s : {&horizontal, &vertical}) {
      s->setTickPosition(ticks);
      s->setRange(0, 10);
      s->setValue(5);
    }
    horizontal.resize(120, 40);
    vertical.resize(40, 120);
    const QRect ht = horizontal.thumbRect();
    const QRect vt = vertical.thumbRect();
    // Without transposed sizes, the loop below would read pixels outside one of the thumbs.
    ASSERT_EQ(ht.size(), vt.size().transposed());
    const QImage hi = horizontal.grab().toImage();
    const QImage vi = vertical.grab().toImage();
    int differences = 0;
    // Pixel x, y of the level thumb is compared with y, x of the upright one, a mirror across the
    // diagonal; every mismatch is counted for the report.
    for (int x = 0; x < ht.width(); ++x) {
      for (int y = 0; y < ht.height(); ++y) {
        if (hi.pixel(ht.left() + x, ht.top() + y) != vi.pixel(vt.left() + y, vt.top() + x)) ++differences;
      }
    }
    EXPECT_EQ(differences, 0) << "tick position " << ticks;
  }
}

}  // namespace
