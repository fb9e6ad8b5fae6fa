#pragma once
#include <QStringList>
#include <QTreeView>

namespace tessaly {

// A view's atom tree: tells the window about dropped files, released keys,
// pressed mouse buttons and Ctrl+C.
class TAtomTreeView : public QTreeView {
  Q_OBJECT
 public:
  explicit TAtomTreeView(QWidget* parent = nullptr);

  // While false, drops are refused.
  void SetDropsAllowed(bool allowed) { FDropsAllowed = allowed; }
  bool DropsAllowed() const { return FDropsAllowed; }

 signals:
  void FilesDropped(const QStringList& fileNames);
  void KeyReleased();
  void MousePressed();
  void CopyTextRequested();

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  bool FDropsAllowed = false;
};

}  // namespace tessaly
