#pragma once
#include <QObject>

namespace tessaly {

// Turns every mouse wheel turn in the program into a key for the focused
// control, pressed and released: Up / Down, or Page Up / Page Down with Ctrl held.
class TWheelToKeyFilter final : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  // The key a wheel turn of delta stands for.
  static int KeyForWheel(int delta, bool ctrlHeld);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace tessaly
