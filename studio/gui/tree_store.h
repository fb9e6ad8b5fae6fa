#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "presentation/tree_nodes.h"

namespace tessaly {

// One node of the studio's atom tree.
class TTreeStoreNode final : public TTreeNode {
 public:
  TTreeStoreNode* Parent = nullptr;
  int Row = 0;
  bool HasData = false;
  TAtomNodeData Data;
  std::string Text;
  std::vector<TTreeStoreNode*> Children;

  const TAtomNodeData* NodeData() const { return HasData ? &Data : nullptr; }
};

// The nodes of one view's tree under a hidden top node. The builder fills it
// through TTreeNodes; the Qt model only reads it.
class TTreeStore final : public TTreeNodes {
 public:
  TTreeStore();
  TTreeStore(const TTreeStore&) = delete;
  TTreeStore& operator=(const TTreeStore&) = delete;

  TTreeNode* AddChild(TTreeNode* parent, const std::string& text, const TAtomNodeData* data) override;

  TTreeStoreNode* Top() { return &FNodes.front(); }
  const TTreeStoreNode* Top() const { return &FNodes.front(); }
  // Node count without the hidden top node.
  std::size_t NodeCount() const { return FNodes.size() - 1; }

 private:
  std::deque<TTreeStoreNode> FNodes;
};

// The first node at or above node that carries a record, or nullptr.
const TTreeStoreNode* NodeWithRecord(const TTreeStoreNode* node);
// The first node at or above node whose record is an atom of the given type, or nullptr.
const TTreeStoreNode* AtomNodeAtOrAbove(const TTreeStoreNode* node, std::uint32_t type);

}  // namespace tessaly
