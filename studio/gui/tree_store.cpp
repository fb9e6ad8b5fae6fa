/*
 * Keeps the tree's nodes in a deque whose first element is the hidden top, so pointers to nodes
 * stay valid as more are appended, and finds records by walking up the parent links.
 */
#include "studio/gui/tree_store.h"

namespace tessaly {

TTreeStore::TTreeStore() { FNodes.emplace_back(); }

TTreeNode* TTreeStore::AddChild(TTreeNode* parent, const std::string& text, const TAtomNodeData* data) {
  auto* owner = static_cast<TTreeStoreNode*>(parent);
  if (owner == nullptr) owner = Top();
  TTreeStoreNode& node = FNodes.emplace_back();
  node.Parent = owner;
  node.Row = static_cast<int>(owner->Children.size());
  node.Text = text;
  if (data != nullptr) {
    node.HasData = true;
    node.Data = *data;
  }
  owner->Children.push_back(&node);
  return &node;
}

// The walk ends before the top node, the one without a parent, so null or the top gives nullptr.
const TTreeStoreNode* NodeWithRecord(const TTreeStoreNode* node) {
  for (; node != nullptr && node->Parent != nullptr; node = node->Parent) {
    if (node->HasData) return node;
  }
  return nullptr;
}

const TTreeStoreNode* AtomNodeAtOrAbove(const TTreeStoreNode* node, std::uint32_t type) {
  for (; node != nullptr; node = node->Parent) {
    if (node->HasData && node->Data.Atom == type) return node;
  }
  return nullptr;
}

}  // namespace tessaly
