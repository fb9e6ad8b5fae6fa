/*
 * Checks the wheel filter twice: its mapping from turn and Ctrl state to a key, then the whole
 * path through the application. The second test sends wheel events to one widget while another
 * holds the focus, and compares the keys each one recorded.
 */
#include "studio/gui/wheel_filter.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QWheelEvent>
#include <QWidget>

#include "gui_support.h"

namespace tessaly {
namespace {

class KeyRecorder : public QWidget {
 public:
  std::vector<int> keys;

 protected:
  void keyPressEvent(QKeyEvent* event) override { keys.push_back(event->key()); }
};

TEST(WheelToKey, MapsTurnsAndCtrlToKeys) {
  EXPECT_EQ(TWheelToKeyFilter::KeyForWheel(120, false), Qt::Key_Up);
  EXPECT_EQ(TWheelToKeyFilter::KeyForWheel(120, true), Qt::Key_PageUp);
  EXPECT_EQ(TWheelToKeyFilter::KeyForWheel(-120, false), Qt::Key_Down);
  EXPECT_EQ(TWheelToKeyFilter::KeyForWheel(-120, true), Qt::Key_PageDown);
  // A zero turn counts as downward: only a positive delta gives an upward key.
  EXPECT_EQ(TWheelToKeyFilter::KeyForWheel(0, false), Qt::Key_Down);
}

TEST(WheelToKey, TheFocusedControlReceivesTheKeyInsteadOfTheWheel) {
  TWheelToKeyFilter filter;
  // Installed on the application, the filter sees a wheel event before the widget it was sent to.
  qApp->installEventFilter(&filter);
  QWidget window;
  auto* focused = new KeyRecorder;
  focused->setParent(&window);
  focused->setFocusPolicy(Qt::StrongFocus);
  auto* under = new KeyRecorder;
  under->setParent(&window);
  under->move(0, 50);
  window.show();
  QApplication::setActiveWindow(&window);
  focused->setFocus();
  test::Pump();
  // Without real focus on this widget the key expectations below would mean nothing, so the test
  // stops here.
  ASSERT_EQ(QApplication::focusWidget(), focused);

  auto turn = [&](int delta, Qt::KeyboardModifiers modifiers) {
    QWheelEvent wheel(QPointF(5, 5), QPointF(5, 55), QPoint(), QPoint(0, delta), Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(under, &wheel);
  };
  turn(120, Qt::NoModifier);
  turn(-120, Qt::NoModifier);
  turn(120, Qt::ControlModifier);
  // A double step of -240 in one event still yields a single PageDown, as the expected list shows.
  turn(-240, Qt::ControlModifier);
  EXPECT_EQ(focused->keys, (std::vector<int>{Qt::Key_Up, Qt::Key_Down, Qt::Key_PageUp, Qt::Key_PageDown}));
  EXPECT_TRUE(under->keys.empty());
  qApp->removeEventFilter(&filter);
}

}  // namespace
}  // namespace tessaly
