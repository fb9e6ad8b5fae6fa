/*
 * Presents a tree of store nodes as a Qt item model without copying it: each index carries a
 * pointer to its node. The store's top node is never shown; it stands for the invalid index, so
 * its children are the top-level rows. Going down, index and rowCount find the owner through
 * ParentNode; going up, parent follows the nodes' own links. Replacing the store ends the life of
 * the nodes behind earlier indexes.
 */
#include "studio/gui/atom_tree_model.h"

#include <QBrush>
#include <QColor>

namespace tessaly {

TAtomTreeModel::TAtomTreeModel(QObject* parent) : QAbstractItemModel(parent) {}

TAtomTreeModel::~TAtomTreeModel() = default;

void TAtomTreeModel::SetStore(std::unique_ptr<TTreeStore> store) {
  // The assignment frees the old nodes, so it must sit inside the reset, which makes views drop
  // indexes that point to them.
  beginResetModel();
  FStore = std::move(store);
  endResetModel();
}

const TTreeStoreNode* TAtomTreeModel::Node(const QModelIndex& index) const {
  // Another model's index may carry a pointer of a different type, so it is refused before the
  // cast.
  if (!index.isValid() || index.model() != this) return nullptr;
  return static_cast<const TTreeStoreNode*>(index.internalPointer());
}

QModelIndex TAtomTreeModel::IndexOf(const TTreeStoreNode* node) const {
  if (FStore == nullptr || node == nullptr || node->Parent == nullptr) return {};
  return createIndex(node->Row, 0, const_cast<TTreeStoreNode*>(node));
}

const TTreeStoreNode* TAtomTreeModel::ParentNode(const QModelIndex& parent) const {
  if (FStore == nullptr) return nullptr;
  return parent.isValid() ? Node(parent) : FStore->Top();
}

QModelIndex TAtomTreeModel::index(int row, int column, const QModelIndex& parent) const {
  const TTreeStoreNode* owner = ParentNode(parent);
  if (owner == nullptr || column != 0 || row < 0 || row >= static_cast<int>(owner->Children.size())) return {};
  return createIndex(row, 0, owner->Children[static_cast<std::size_t>(row)]);
}

QModelIndex TAtomTreeModel::parent(const QModelIndex& child) const {
  const TTreeStoreNode* node = Node(child);
  // A node directly below the top node is a top-level row, and its Qt parent is the invalid index.
  if (node == nullptr || node->Parent == nullptr || node->Parent->Parent == nullptr) return {};
  // Relies on Row being the node's position in its parent's Children, the same number index() was
  // given.
  return createIndex(node->Parent->Row, 0, node->Parent);
}

int TAtomTreeModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid() && parent.column() != 0) return 0;
  const TTreeStoreNode* owner = ParentNode(parent);
  return owner == nullptr ? 0 : static_cast<int>(owner->Children.size());
}

int TAtomTreeModel::columnCount(const QModelIndex& parent) const {
  (void)parent;
  return 1;
}

bool TAtomTreeModel::hasChildren(const QModelIndex& parent) const { return rowCount(parent) > 0; }

QVariant TAtomTreeModel::data(const QModelIndex& index, int role) const {
  const TTreeStoreNode* node = Node(index);
  if (node == nullptr) return {};
  switch (role) {
    case Qt::DisplayRole:
      return QString::fromStdString(node->Text);
    case Qt::BackgroundRole:
      // The first, third, fifth ... child of every parent.
      if (node->Row % 2 == 0) return QBrush(QColor(0xF6, 0xF6, 0xF6));
      return {};
    default:
      return {};
  }
}

Qt::ItemFlags TAtomTreeModel::flags(const QModelIndex& index) const {
  if (Node(index) == nullptr) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

}  // namespace tessaly
