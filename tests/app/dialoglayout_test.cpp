// The operator dialog and the About box as an operator sees them: every control at its
// place with its text, the tab order, the status bar and the context-menu About item.

#include <gtest/gtest.h>

#include <QAction>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <cmath>
#include <string>
#include <vector>

#include "app/aboutdlg.h"
#include "app/lumorradlg.h"
#include "tests/app/qtapplication.h"

namespace {

// Dialog units at 1.5 by 1.625 pixels, each edge rounded on its own (halves up).
int px(int units) { return static_cast<int>(std::floor(units * 1.5 + 0.5)); }
// Example: py(154) = floor(250.25 + 0.5) = 250, and px(263) = floor(394.5 + 0.5) = 395.
int py(int units) { return static_cast<int>(std::floor(units * 1.625 + 0.5)); }
// Each edge is rounded on its own, so the size can differ from the scaled size. For t=154, h=15
// the edges are py(154)=250 and py(169)=275, a height of 25, while py(15) is 24. The second corner
// is one less because QRect's corners are inclusive.
QRect pixels(int l, int t, int w, int h) { return QRect(QPoint(px(l), py(t)), QPoint(px(l + w) - 1, py(t + h) - 1)); }

// Default marks the dialog's default push button. Button marks the other push buttons.
enum class Kind { Default, Button, Edit, Label };

// l, t, w and h are in dialog units; pixels() converts them.
struct Control {
  const char* id;  // object name; "static" for labels
  Kind kind;
  const char* text;
  int l, t, w, h;
};

// The controls in template order. Labels all share the name "static", so they can only be told
// apart by their text.
const std::vector<Control> kTemplate102 = {
    {"1", Kind::Default, "EXIT", 263, 7, 50, 16},
    {"1000", Kind::Button, "Start Scene Generation", 7, 7, 92, 22},
    {"1001", Kind::Button, "Join TENA", 7, 33, 92, 20},
    {"1002", Kind::Button, "Resign TENA", 7, 57, 91, 20},
    {"1004", Kind::Edit, "", 209, 154, 90, 15},
    {"1005", Kind::Edit, "", 209, 172, 90, 15},
    {"1006", Kind::Edit, "", 209, 193, 90, 15},
    {"static", Kind::Label, "X", 189, 154, 18, 13},
    {"static", Kind::Label, "Y", 189, 173, 18, 13},
    {"static", Kind::Label, "Z", 189, 189, 18, 13},
    {"static", Kind::Label, "Roll", 19, 172, 24, 15},
    {"1010", Kind::Edit, "", 49, 172, 90, 15},
    {"1011", Kind::Edit, "", 49, 193, 90, 15},
    {"static", Kind::Label, "Pitch", 19, 193, 24, 15},
    {"1013", Kind::Edit, "", 49, 154, 89, 16},
    {"static", Kind::Label, "Yaw", 19, 154, 24, 15},
    {"static", Kind::Label, "View Angles", 71, 143, 39, 8},
    {"static", Kind::Label, "View Position", 233, 143, 42, 8},
};

// Non-labels are looked up by object name among direct children only. Labels are matched by name
// plus text. The result is nullptr when nothing matches, which the caller's ASSERT reports.
QWidget* findControl(const QWidget& dialog, const Control& c) {
  if (c.kind != Kind::Label) return dialog.findChild<QWidget*>(c.id, Qt::FindDirectChildrenOnly);
  for (QLabel* label : dialog.findChildren<QLabel*>(c.id, Qt::FindDirectChildrenOnly)) {
    if (label->text() == c.text) return label;
  }
  return nullptr;
}

TEST(MainDialogLayout, EveryControlOfTheTemplateAtItsPlaceWithItsText) {
  CLumorraDlg dialog;
  EXPECT_EQ(dialog.windowTitle(), "Lumorra");
  EXPECT_EQ(dialog.size(), QSize(480, 361));  // 320 by 222 units
  EXPECT_FALSE(dialog.windowIcon().isNull());

  for (const Control& c : kTemplate102) {
    SCOPED_TRACE(std::string(c.id) + " " + c.text);
    QWidget* widget = findControl(dialog, c);
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->geometry(), pixels(c.l, c.t, c.w, c.h));
    switch (c.kind) {
      case Kind::Default:
      case Kind::Button: {
        auto* button = qobject_cast<QPushButton*>(widget);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), c.text);
        // Only the Default entry, EXIT, may be the default button.
        EXPECT_EQ(button->isDefault(), c.kind == Kind::Default);
        EXPECT_TRUE(button->focusPolicy() & Qt::TabFocus);
        break;
      }
      case Kind::Edit: {
        auto* edit = qobject_cast<QLineEdit*>(widget);
        ASSERT_NE(edit, nullptr);
        EXPECT_TRUE(edit->hasFrame());
        EXPECT_FALSE(edit->isReadOnly());
        EXPECT_TRUE(edit->text().isEmpty());  // until the first timer tick
        EXPECT_TRUE(edit->focusPolicy() & Qt::TabFocus);
        break;
      }
      case Kind::Label:
        EXPECT_FALSE(widget->focusPolicy() & Qt::TabFocus);
        break;
    }
  }
  // Nothing on the dialog that the template does not have, besides the status bar.
  const auto buttons = dialog.findChildren<QPushButton*>(QString(), Qt::FindDirectChildrenOnly);
  const auto edits = dialog.findChildren<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly);
  const auto labels = dialog.findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
  // These match the template's 4 buttons, 6 edits and 8 labels. The status bar's panes are
  // children of the bar, so FindDirectChildrenOnly leaves them out.
  EXPECT_EQ(buttons.size(), 4);
  EXPECT_EQ(edits.size(), 6);
  EXPECT_EQ(labels.size(), 8);
}

TEST(MainDialogLayout, TabVisitsButtonsThenEditsInTemplateOrder) {
  CLumorraDlg dialog;
  const QStringList expected = {"1", "1000", "1001", "1002", "1004", "1005", "1006", "1010", "1011", "1013"};
  auto* first = dialog.findChild<QWidget*>("1");
  ASSERT_NE(first, nullptr);
  QStringList visited;
  QWidget* w = first;
  do {
    // Only tab-focusable direct children count, so widgets of the status bar in the chain are
    // skipped.
    if ((w->focusPolicy() & Qt::TabFocus) && w->parentWidget() == &dialog) visited << w->objectName();
    w = w->nextInFocusChain();
  } while (w != first && visited.size() <= expected.size());
  EXPECT_EQ(visited, expected);
}

TEST(MainDialogLayout, StatusBarAlongTheBottomWithItsColourAndPaneWidth) {
  CLumorraDlg dialog;
  dialog.show();
  auto* bar = dialog.findChild<QStatusBar*>("59393");
  ASSERT_NE(bar, nullptr);
  // bottom() is inclusive, so a bar flush with the dialog ends at height - 1.
  EXPECT_EQ(bar->geometry().bottom(), dialog.height() - 1);
  EXPECT_EQ(bar->geometry().left(), 0);
  EXPECT_EQ(bar->width(), dialog.width());
  EXPECT_GE(bar->height(), 16);
  auto* pane0 = bar->findChild<QLabel*>("108");
  ASSERT_NE(pane0, nullptr);
  // That is the dialog's 480 pixels less 125 for the second pane.
  EXPECT_EQ(pane0->width(), 480 - 125);
  EXPECT_TRUE(pane0->text().isEmpty());
  EXPECT_NE(bar->findChild<QLabel*>("109"), nullptr);

  const QImage image = bar->grab().toImage();
  // A pixel in the empty first pane (the second one always has a note).
  EXPECT_EQ(QColor(image.pixel(20, image.height() / 2)), QColor(180, 180, 100));
}

TEST(AboutBox, IconVersionTextAndOkButton) {
  CAboutDlg about;
  EXPECT_EQ(about.windowTitle(), "About Lumorra");
  // px(235) = 353 and py(55) = floor(89.375 + 0.5) = 89.
  EXPECT_EQ(about.size(), QSize(353, 89));  // 235 by 55 units
  EXPECT_TRUE(about.isModal());

  auto* icon = about.findChild<QLabel*>("icon");
  ASSERT_NE(icon, nullptr);
  // That is (17, 28): px(11) = floor(16.5 + 0.5) and py(17) = floor(27.625 + 0.5).
  EXPECT_EQ(icon->pos(), QPoint(px(11), py(17)));
  EXPECT_FALSE(icon->pixmap().isNull());

  QLabel* version = nullptr;
  for (QLabel* label : about.findChildren<QLabel*>("static")) {
    if (label->text() == "Lumorra Version 1.0") version = label;
  }
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(version->geometry(), pixels(40, 10, 119, 8));

  auto* ok = about.findChild<QPushButton*>("1");
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(ok->text(), "OK");
  EXPECT_EQ(ok->geometry(), pixels(178, 7, 50, 16));
  EXPECT_TRUE(ok->isDefault());
  EXPECT_EQ(about.findChildren<QPushButton*>().size(), 1);
}

TEST(AboutBox, ContextMenuItemOpensItModallyAndOkClosesIt) {
  CLumorraDlg dialog;
  dialog.show();
  QAction* item = nullptr;
  for (QAction* action : dialog.contextMenu()->actions()) {
    if (action->text() == "&About Lumorra...") item = action;
  }
  ASSERT_NE(item, nullptr);

  QString seenTitle;
  bool seenModal = false;
  // The timer fires inside the About box's own event loop, because trigger() blocks until that box
  // closes. It records the active modal widget and presses its OK button.
  QTimer::singleShot(50, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr) return;
    seenTitle = modal->windowTitle();
    seenModal = qobject_cast<CAboutDlg*>(modal) != nullptr;
    if (auto* ok = modal->findChild<QPushButton*>("1")) ok->click();
  });
  item->trigger();  // returns when the About box has been closed
  EXPECT_TRUE(seenModal);
  EXPECT_EQ(seenTitle, "About Lumorra");
  // After OK, no modal widget is left open.
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

}  // namespace
