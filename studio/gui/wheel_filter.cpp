#include "studio/gui/wheel_filter.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWheelEvent>
#include <QWidget>

namespace tessaly {

int TWheelToKeyFilter::KeyForWheel(int delta, bool ctrlHeld) {
  if (delta > 0) return ctrlHeld ? Qt::Key_PageUp : Qt::Key_Up;
  return ctrlHeld ? Qt::Key_PageDown : Qt::Key_Down;
}

bool TWheelToKeyFilter::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::Wheel) return QObject::eventFilter(watched, event);
  auto* wheel = static_cast<QWheelEvent*>(event);
  // Touchpads open and close a scroll with events that carry no turn.
  if (wheel->angleDelta().isNull() && wheel->phase() != Qt::NoScrollPhase) return true;
  QObject* target = QApplication::focusWidget();
  if (target == nullptr) target = watched;
  const int key = KeyForWheel(wheel->angleDelta().y(), wheel->modifiers().testFlag(Qt::ControlModifier));
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(target, &press);
  return true;
}

}  // namespace tessaly
