#pragma once
#include <QAbstractItemModel>
#include <memory>

#include "studio/gui/tree_store.h"

namespace tessaly {

// The item model of one view's atom tree over a TTreeStore (one column, the
// node texts; every second row of each parent on a light grey band).
class TAtomTreeModel : public QAbstractItemModel {
  Q_OBJECT
 public:
  explicit TAtomTreeModel(QObject* parent = nullptr);
  ~TAtomTreeModel() override;

  // Shows store (or nothing for nullptr); the old store is freed.
  void SetStore(std::unique_ptr<TTreeStore> store);
  void Clear() { SetStore(nullptr); }
  const TTreeStore* Store() const { return FStore.get(); }

  const TTreeStoreNode* Node(const QModelIndex& index) const;
  QModelIndex IndexOf(const TTreeStoreNode* node) const;

  QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  const TTreeStoreNode* ParentNode(const QModelIndex& parent) const;
  std::unique_ptr<TTreeStore> FStore;
};

}  // namespace tessaly
