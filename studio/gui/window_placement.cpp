/*
 * Moves a window so that its centre lies on its owner's, at construction and again from an event
 * filter on the owner.
 */
#include "studio/gui/window_placement.h"

#include <QEvent>
#include <QWidget>

namespace tessaly {

TCenteredOn::TCenteredOn(QWidget* window, QWidget* owner) : QObject(window), FWindow(window), FOwner(owner) {
  if (FOwner != nullptr) FOwner->installEventFilter(this);
  Center();
}

TCenteredOn::~TCenteredOn() {
  // The guarded pointer is null when the owner went first.
  if (FOwner != nullptr) FOwner->removeEventFilter(this);
}

void TCenteredOn::Center() {
  if (FOwner == nullptr) return;
  const QRect owner = FOwner->frameGeometry();
  const QRect window = FWindow->frameGeometry();
  // Owner left 100, width 800 and window width 300 give 100 + 400 - 150 = 350.
  FWindow->move(owner.left() + owner.width() / 2 - window.width() / 2,
                owner.top() + owner.height() / 2 - window.height() / 2);
}

bool TCenteredOn::eventFilter(QObject* watched, QEvent* event) {
  if (watched == FOwner && (event->type() == QEvent::Move || event->type() == QEvent::Resize) && FWindow->isVisible())
    Center();
  return QObject::eventFilter(watched, event);
}

}  // namespace tessaly
