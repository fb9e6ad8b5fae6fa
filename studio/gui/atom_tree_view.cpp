/*
 * Sets up a read-only, single-selection tree and turns input events into signals, leaving the
 * action to whoever connects. The drag enter, move and drop handlers each test FDropsAllowed
 * again, so switching it off during a drag still stops the drop. Mouse presses and key releases go
 * to the base class first, so listeners find its handling already done.
 */
#include "studio/gui/atom_tree_view.h"

#include <QDragEnterEvent>
#include <QHeaderView>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>

namespace tessaly {

TAtomTreeView::TAtomTreeView(QWidget* parent) : QTreeView(parent) {
  setHeaderHidden(true);
  setUniformRowHeights(true);
  setIndentation(19);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setDragDropMode(QAbstractItemView::DropOnly);
  setAcceptDrops(true);
  viewport()->setAcceptDrops(true);
  setContextMenuPolicy(Qt::CustomContextMenu);
  // Long lines scroll sideways instead of being cut; the width follows the rows on screen.
  setTextElideMode(Qt::ElideNone);
  // A stretched last section would override ResizeToContents, and the model's single column is
  // also the last.
  header()->setStretchLastSection(false);
  header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

void TAtomTreeView::dragEnterEvent(QDragEnterEvent* event) {
  if (FDropsAllowed && event->mimeData()->hasUrls()) {
    event->acceptProposedAction();
  } else {
    event->ignore();
  }
}

void TAtomTreeView::dragMoveEvent(QDragMoveEvent* event) {
  if (FDropsAllowed && event->mimeData()->hasUrls()) {
    event->acceptProposedAction();
  } else {
    event->ignore();
  }
}

void TAtomTreeView::dropEvent(QDropEvent* event) {
  if (!FDropsAllowed || !event->mimeData()->hasUrls()) {
    event->ignore();
    return;
  }
  QStringList names;
  for (const QUrl& url : event->mimeData()->urls()) {
    // Web links and other non-local URLs are skipped; a drop holding nothing else is accepted but
    // emits no signal.
    if (url.isLocalFile()) names << url.toLocalFile();
  }
  event->acceptProposedAction();
  if (!names.isEmpty()) emit FilesDropped(names);
}

void TAtomTreeView::keyPressEvent(QKeyEvent* event) {
  // Control must be the only modifier. Returning early keeps the base class from also running its
  // own copy of the current item.
  if (event->key() == Qt::Key_C && event->modifiers() == Qt::ControlModifier) {
    emit CopyTextRequested();
    return;
  }
  QTreeView::keyPressEvent(event);
}

void TAtomTreeView::keyReleaseEvent(QKeyEvent* event) {
  QTreeView::keyReleaseEvent(event);
  emit KeyReleased();
}

void TAtomTreeView::mousePressEvent(QMouseEvent* event) {
  QTreeView::mousePressEvent(event);
  emit MousePressed();
}

}  // namespace tessaly
