#include "studio/gui/wheel_filter.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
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
  // A whole key stroke, press and release: what follows a key's release
  // (the hex pane following the tree's selection) follows a turn too.
  QPointer<QObject> receiver(target);
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(receiver, &press);
  if (receiver == nullptr) return true;
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
  QApplication::sendEvent(receiver, &release);
  return true;
}

}  // namespace tessaly
