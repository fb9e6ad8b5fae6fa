#pragma once
#include <QObject>
#include <QPointer>

class QWidget;

namespace tessaly {

// Keeps a window centred on its owner: at once, and again whenever the owner
// moves or changes size while the window is shown, since a window manager
// places a new main window only some time after it was shown. Lives as long
// as the window (its parent).
class TCenteredOn final : public QObject {
  Q_OBJECT
 public:
  TCenteredOn(QWidget* window, QWidget* owner);
  ~TCenteredOn() override;
  void Center();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* FWindow;
  QPointer<QWidget> FOwner;
};

}  // namespace tessaly
